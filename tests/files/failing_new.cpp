#include "files/failing_new.h"

#include <cstdlib>
#include <new>

namespace vx::test {
namespace {

bool armed = false;
long allocations = 0;
long fail_at = 0;

}  // namespace

void ArmAllocations(bool on) {
  if (on) allocations = 0;
  armed = on;
}

long CountedAllocations() { return allocations; }

void FailAllocation(long n) { fail_at = n; }

}  // namespace vx::test

// Every form is replaced, so that each allocation is counted and each
// block goes back the way it came, whatever else (a sanitizer's runtime)
// would provide the other forms.
void* operator new(std::size_t size) {
  using namespace vx::test;
  if (armed && ++allocations == fail_at) throw std::bad_alloc();
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
