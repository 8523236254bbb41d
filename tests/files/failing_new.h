// A replacement of the global operator new that counts the allocations made
// while armed and throws std::bad_alloc for a chosen one. Linked into a
// test program, it replaces operator new for the whole program.
#ifndef VEXTOR_TESTS_FILES_FAILING_NEW_H
#define VEXTOR_TESTS_FILES_FAILING_NEW_H

namespace vx::test {

// Counts allocations from now on while `on`, starting from 0 when armed.
void ArmAllocations(bool on);
// The allocations counted since the last arming.
long CountedAllocations();
// The n-th counted allocation throws (0: none does).
void FailAllocation(long n);

}  // namespace vx::test

#endif  // VEXTOR_TESTS_FILES_FAILING_NEW_H
