// Test helpers for the file layer: a platform with a clock under the
// test's control, and scoped installation of platforms and run flags.
#ifndef VEXTOR_TESTS_FILES_TEST_OS_H
#define VEXTOR_TESTS_FILES_TEST_OS_H

#include <cstdint>

#include "diag/run_flags.h"
#include "platform/calendar.h"
#include "platform/platform.h"

namespace vx::test {

// The clock reads a fixed time (as local time: the UTC-to-local step
// changes nothing), can be made to advance one second after a number of
// readings, and Sleep only counts.
class FakeClockOs : public plat::Os {
 public:
  // 28 May 1999, 19:39:54, a Friday.
  plat::SYSTEMTIME now{1999, 5, 5, 28, 19, 39, 54, 0};
  // The clock moves on one second after this many readings; 0: never.
  int readings_per_second = 0;
  int readings = 0;
  int sleeps = 0;

  void GetSystemTime(plat::SYSTEMTIME* utc) override {
    *utc = now;
    ++readings;
    if (readings_per_second != 0 && readings % readings_per_second == 0) {
      AdvanceOneSecond();
    }
  }
  // Local time is UTC here; a time that does not exist is refused as the
  // real conversion refuses it.
  int SystemTimeToLocalTime(const plat::SYSTEMTIME* utc,
                            plat::SYSTEMTIME* local) override {
    if (!IsValidCalendarTime(*utc)) {
      SetLastError(plat::ERROR_INVALID_PARAMETER);
      return 0;
    }
    *local = *utc;
    return 1;
  }
  void Sleep(plat::DWORD) override { ++sleeps; }

  void AdvanceOneSecond() {
    if (++now.wSecond < 60) return;
    now.wSecond = 0;
    if (++now.wMinute < 60) return;
    now.wMinute = 0;
    if (++now.wHour < 24) return;
    now.wHour = 0;
    now.wDayOfWeek = static_cast<std::uint16_t>((now.wDayOfWeek + 1) % 7);
    if (++now.wDay <= DaysInMonth(now.wYear, now.wMonth)) return;
    now.wDay = 1;
    if (++now.wMonth <= 12) return;
    now.wMonth = 1;
    ++now.wYear;
  }
};

// A read-only file cannot be deleted (ERROR_ACCESS_DENIED), as on Windows;
// on POSIX only the directory's permissions decide. With it the POSIX
// build meets what a read-only backup or companion meets on Windows.
class WindowsDeleteRuleOs : public FakeClockOs {
 public:
  int DeleteFileA(const char* name) override {
    const plat::DWORD attributes = FakeClockOs::GetFileAttributesA(name);
    if (attributes != plat::INVALID_FILE_ATTRIBUTES &&
        (attributes & plat::FILE_ATTRIBUTE_READONLY) != 0) {
      SetLastError(plat::ERROR_ACCESS_DENIED);
      return 0;
    }
    return FakeClockOs::DeleteFileA(name);
  }
};

// Installs an Os for the lifetime of the object.
class InstalledOs {
 public:
  explicit InstalledOs(plat::Os* os) : previous_(plat::InstallOs(os)) {}
  ~InstalledOs() { plat::InstallOs(previous_); }
  InstalledOs(const InstalledOs&) = delete;
  InstalledOs& operator=(const InstalledOs&) = delete;

 private:
  plat::Os* previous_;
};

// Sets the run flags for the lifetime of the object.
class FlagsFor {
 public:
  explicit FlagsFor(std::uint32_t flags) : previous_(RunFlags) {
    RunFlags = flags;
  }
  ~FlagsFor() { RunFlags = previous_; }
  FlagsFor(const FlagsFor&) = delete;
  FlagsFor& operator=(const FlagsFor&) = delete;

 private:
  std::uint32_t previous_;
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_FILES_TEST_OS_H
