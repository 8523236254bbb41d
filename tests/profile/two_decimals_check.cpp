// Checks the two-decimal writer against the exact one on every finite
// single precision value: all 2^32 bit patterns but the infinities and
// not-a-numbers. A manual check, not part of the tests: it takes hours on
// one core. Prints the mismatches (at most 20) and a summary; exit status 1
// when any value was written differently.
//
// Usage: two_decimals_check [--threads N] [FIRST LAST]
// FIRST and LAST (hexadecimal bit patterns, both included) narrow the range.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "profile/decimal_number.h"
#include "profile/exact_two_decimals.h"

namespace {

constexpr std::uint64_t kSlice = 1u << 20;  // bit patterns handed out at once
constexpr int kMismatchesShown = 20;

struct Shared {
  std::uint64_t first = 0;
  std::uint64_t end = std::uint64_t{1} << 32;  // one past the last
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> compared{0};
  std::atomic<std::uint64_t> mismatches{0};
  std::mutex print;
};

bool IsFinite(std::uint32_t bits) { return (bits & 0x7F800000u) != 0x7F800000u; }

void CheckSlices(Shared* shared) {
  char fast[vx::kMaxTwoDecimalsLength];
  for (;;) {
    const std::uint64_t begin = shared->first + shared->next.fetch_add(kSlice);
    if (begin >= shared->end) return;
    const std::uint64_t end = std::min(begin + kSlice, shared->end);
    std::uint64_t compared = 0;
    for (std::uint64_t pattern = begin; pattern < end; ++pattern) {
      const auto bits = static_cast<std::uint32_t>(pattern);
      if (!IsFinite(bits)) continue;
      const float value = std::bit_cast<float>(bits);
      const std::string_view written(fast, vx::WriteTwoDecimals(value, fast));
      const std::string exact = vx::test::FormatTwoDecimalsExactly(value);
      ++compared;
      if (written == exact) continue;
      if (shared->mismatches.fetch_add(1) < kMismatchesShown) {
        const std::lock_guard<std::mutex> lock(shared->print);
        std::printf("MISMATCH %08X (%a): fast %.*s, exact %s\n", bits,
                    static_cast<double>(value), static_cast<int>(written.size()),
                    written.data(), exact.c_str());
      }
    }
    shared->compared += compared;
    if ((end - shared->first) % (kSlice * 256) == 0) {
      const std::lock_guard<std::mutex> lock(shared->print);
      std::printf("... up to %08llX\n", static_cast<unsigned long long>(end - 1));
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Shared shared;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::uint64_t> range;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--threads" && i + 1 < argc) {
      threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
    } else {
      range.push_back(std::strtoull(argv[i], nullptr, 16));
    }
  }
  if (range.size() == 2) {
    shared.first = range[0];
    shared.end = range[1] + 1;
  } else if (!range.empty()) {
    std::fprintf(stderr, "usage: two_decimals_check [--threads N] [FIRST LAST]\n");
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (unsigned i = 0; i < threads; ++i) workers.emplace_back(CheckSlices, &shared);
  for (std::thread& worker : workers) worker.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("%llu finite values compared from %08llX to %08llX, %llu mismatches, "
              "%.0f s on %u threads\n",
              static_cast<unsigned long long>(shared.compared.load()),
              static_cast<unsigned long long>(shared.first),
              static_cast<unsigned long long>(shared.end - 1),
              static_cast<unsigned long long>(shared.mismatches.load()), seconds, threads);
  return shared.mismatches.load() == 0 ? 0 : 1;
}
