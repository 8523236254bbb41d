// The real system calls, which a table of SystemCalls makes unless a test
// overrides them.
#include "platform/posix/posix_system_calls.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vx::plat::posix {

#define VX_SYSTEM_CALL(result, name, parameters, arguments) \
  result SystemCalls::name parameters { return ::name arguments; }
#include "platform/posix/system_calls.def"

}  // namespace vx::plat::posix
