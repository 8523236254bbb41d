#include "cli/driver.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/diagnostics.h"
#include "cli/getopt.h"
#include "cli/run_flags.h"
#include "cli/scale_text.h"
#include "cli/stop_request.h"
#include "cli/texts.h"
#include "files/process_dp_file.h"
#include "platform/platform.h"

namespace vx {

namespace {

constexpr char kOptions[] = "ehn:s:vx?";
constexpr std::int32_t kDefaultScale = 2;

// What the option scan decided.
enum class ScanResult { kProcessFiles, kStop };

// Acts on the options from left to right. The first -h, -?, option error or
// unreadable scale ends the run: `status` then holds its exit status.
ScanResult ScanOptions(int argc, char** argv, std::int32_t* scale,
                       int* status) {
  for (;;) {
    const int option = getopt(argc, argv, kOptions);
    switch (option) {
      case -1:
        return ScanResult::kProcessFiles;
      case 'e':
        RunFlags |= FLAG_ERRTEXT;
        break;
      case 'v':
        RunFlags |= FLAG_VIEWONLY;
        break;
      case 'x':
        RunFlags |= FLAG_DEBUG;
        break;
      case 'n':
        if (std::strcmp(optarg, "ologo") == 0) RunFlags |= FLAG_NOLOGO;
        break;
      case 's':
        if (ReadScale(optarg, scale) == 0) {
          std::printf(
              "ERROR:%x  The scale must be a whole number from -32768 to "
              "32767: %s\n",
              plat::ERROR_INVALID_PARAMETER, optarg);
          *status = EXIT_BAD_COMMAND;
          return ScanResult::kStop;
        }
        break;
      case 'h':
        ShowHelp();
        *status = EXIT_ALL_DONE;
        return ScanResult::kStop;
      default:
        // '?' is both the letter -? and the scanner's error result; only
        // the scanner's record of the character tells them apart.
        ShowUsage();
        *status = optopt == '?' ? EXIT_ALL_DONE : EXIT_BAD_COMMAND;
        return ScanResult::kStop;
    }
  }
}

// An error line on standard output and, under -e, the system's text for its
// code on standard error after it.
void ReportError(plat::DWORD code, const char* what, const char* name) {
  std::printf("ERROR:%x  %s %s\n", code, what, name);
  // The error text on standard error belongs after this line.
  FlushStandardOutput();
  ShowErrorText(code);
}

// Processes the file arguments in order until the run is asked to stop.
int ProcessFiles(int argc, char** argv, std::int32_t scale) {
  int status = EXIT_ALL_DONE;
  while (optind < argc && !StopRequested()) {
    const char* name = argv[optind++];
    Leftovers leftovers;
    if (ProcessDpFile(name, scale, &leftovers) == 0) {
      // Read once: printing may disturb the thread's last-error value.
      ReportError(plat::GetLastError(), "Processing failed for", name);
      status = EXIT_SOME_FAILED;
    }
    // Updated, but something stays beside it: the run failed.
    for (int i = 0; i < leftovers.count; ++i) {
      const Leftover& leftover = leftovers.items[i];
      ReportError(leftover.code, leftover.what, leftover.name);
      status = EXIT_SOME_FAILED;
    }
  }
  return status;
}

int ScanAndProcess(int argc, char** argv) {
  std::int32_t scale = kDefaultScale;
  int status = EXIT_ALL_DONE;
  if (ScanOptions(argc, argv, &scale, &status) == ScanResult::kStop) {
    return status;
  }

  if ((RunFlags & FLAG_NOLOGO) == 0) ShowBanner();
  if (optind >= argc) {
    std::printf("ERROR:%x  At least one .DP file must be specified.\n",
                plat::ERROR_INVALID_PARAMETER);
    return EXIT_BAD_COMMAND;
  }
  return ProcessFiles(argc, argv, scale);
}

}  // namespace

int FinishRun(int status) {
  const int signal = plat::InterruptSignal();
  if (signal != 0) return EXIT_INTERRUPTED + signal;
  if (FlushStandardOutput() == 0) {
    ReportOutputFailure();
    return EXIT_SOME_FAILED;
  }
  return status;
}

int RunVextor(int argc, char** argv) {
  return FinishRun(ScanAndProcess(argc, argv));
}

}  // namespace vx
