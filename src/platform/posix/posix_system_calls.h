// The table of system calls through which the POSIX layer reaches the file
// system: one virtual member per call of system_calls.def, each the real
// call unless a test overrides it. Every Os
// holds its own table (Holdings::calls), so a test fails or watches the
// system calls of the operations of one Os and of no other.
//
// Calls that cannot fail, or that have nothing to do with files (the
// clock, the process id, signals, the error console), are made directly.
#ifndef VEXTOR_PLATFORM_POSIX_POSIX_SYSTEM_CALLS_H
#define VEXTOR_PLATFORM_POSIX_POSIX_SYSTEM_CALLS_H

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace vx::plat::posix {

class SystemCalls {
 public:
  SystemCalls() = default;
  virtual ~SystemCalls() = default;
  SystemCalls(const SystemCalls&) = delete;
  SystemCalls& operator=(const SystemCalls&) = delete;

#define VX_SYSTEM_CALL(result, name, parameters, arguments) \
  virtual result name parameters;
#include "platform/posix/system_calls.def"
};

}  // namespace vx::plat::posix

#endif  // VEXTOR_PLATFORM_POSIX_POSIX_SYSTEM_CALLS_H
