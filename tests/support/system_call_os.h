// POSIX only: an Os (of any kind a test derives from plat::Os) whose
// operations make their system calls through a table of the test's own, so
// that the test can fail or watch each of them.
#ifndef VEXTOR_TESTS_SUPPORT_SYSTEM_CALL_OS_H
#define VEXTOR_TESTS_SUPPORT_SYSTEM_CALL_OS_H

#include "platform/platform.h"
#include "platform/posix/posix_internal.h"

namespace vx::test {

// `calls` must outlive the operations of this Os.
template <typename Base = plat::Os>
class SystemCallOs : public Base {
 public:
  explicit SystemCallOs(plat::posix::SystemCalls* calls) {
    this->holdings().calls = calls;
  }
  // What the Os holds, for a test that looks into it.
  plat::Holdings& held() { return this->holdings(); }
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_SYSTEM_CALL_OS_H
