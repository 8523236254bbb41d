#include "cli/driver.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/getopt.h"
#include "cli/named_profiles.h"
#include "cli/scale_text.h"
#include "cli/texts.h"
#include "diag/diagnostics.h"
#include "diag/run_flags.h"
#include "diag/stop_request.h"
#include "files/process_dp_file.h"
#include "platform/platform.h"

namespace vx {

namespace {

constexpr char kOptions[] = "ehn:s:vx?";
constexpr std::int32_t kDefaultScale = 2;

// What the option scan decided.
enum class ScanResult { kProcessFiles, kStop };

// True when the scanner is about to read argument `optind` as a group of
// option letters although it lost characters to the code page: each lost
// one would read as '?', the letter of -?.
bool AtUnrepresentableOptions(int argc, char** argv,
                              const std::vector<ExpandedArgument>& arguments) {
  return optpos == 1 && optind < argc && arguments[optind].unrepresentable &&
         argv[optind][0] == '-' && argv[optind][1] != '\0';
}

// Acts on the options from left to right. The first -h, -?, option error,
// unreadable scale or option that lost characters ends the run: `status`
// then holds its exit status.
ScanResult ScanOptions(int argc, char** argv,
                       const std::vector<ExpandedArgument>& arguments,
                       std::int32_t* scale, int* status) {
  for (;;) {
    if (AtUnrepresentableOptions(argc, argv, arguments)) {
      std::printf(
          "ERROR:%x  The option holds characters the code page cannot "
          "represent: %s\n",
          plat::ERROR_NO_UNICODE_TRANSLATION, argv[optind]);
      *status = EXIT_BAD_COMMAND;
      return ScanResult::kStop;
    }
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

// Fails a file argument that lost characters to the code page: what is
// left of its name may name another file, or read as a pattern.
int RefuseUnrepresentableName() {
  DbgMessage(
      "Dbg: ERROR:%x  The name holds characters the code page cannot "
      "represent.\n",
      plat::ERROR_NO_UNICODE_TRANSLATION);
  plat::SetLastError(plat::ERROR_NO_UNICODE_TRANSLATION);
  return 0;
}

// Whether `argument`, which follows the first file name, is an option typed
// too late: it begins with a minus sign, is longer than that ("--" too),
// and names no entry. Such an argument would otherwise be processed as a
// missing file after the files before it were changed against the user's
// wish (an update where a view was asked for, or the wrong scale).
bool IsMisplacedOption(const ExpandedArgument& argument) {
  const std::string& text = argument.text;
  // What is left of an unrepresentable argument names nothing to look up;
  // it fails as a file, untouched.
  if (argument.unrepresentable || text.size() < 2 || text[0] != '-') {
    return false;
  }
  if (plat::GetFileAttributesA(text.c_str()) != plat::INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  // Only a name the system says is not there is no file; any other failure
  // is the file's, reported when its turn comes.
  const plat::DWORD code = plat::GetLastError();
  return code == plat::ERROR_FILE_NOT_FOUND ||
         code == plat::ERROR_PATH_NOT_FOUND || code == plat::ERROR_INVALID_NAME;
}

// The first option after the first file name (argument `first`), or -1.
int FindMisplacedOption(int first, int argc,
                        const std::vector<ExpandedArgument>& arguments) {
  for (int index = first + 1; index < argc; ++index) {
    if (IsMisplacedOption(arguments[index])) return index;
  }
  return -1;
}

// For each file name from argument `first` on, the file name of the
// profile it is a backup of, where the run names that profile too; null
// for every other. Made before any file is touched: a shortage of memory
// here ends the run before it began.
std::vector<const char*> FindBackupsOfNamedProfiles(
    int first, int argc, char** argv,
    const std::vector<ExpandedArgument>& arguments) {
  // What is left of an unrepresentable name names no file.
  std::vector<const char*> names;
  names.reserve(static_cast<std::size_t>(argc - first));
  for (int index = first; index < argc; ++index) {
    if (!arguments[index].unrepresentable) names.push_back(argv[index]);
  }
  const NamedProfiles named(names);
  std::vector<const char*> profiles(static_cast<std::size_t>(argc - first));
  for (int index = first; index < argc; ++index) {
    if (arguments[index].unrepresentable) continue;
    profiles[static_cast<std::size_t>(index - first)] =
        named.ProfileOf(argv[index]);
  }
  return profiles;
}

// Whether the file name `name` is left out before its heading, which is no
// failure: a backup whose profile the run names too (a shell's "*.DP"
// yields both), `profile` being that profile's name. Says why under -x.
bool LeftOutBeforeHeading(const char* name, const char* profile) {
  if (profile == nullptr) return false;
  DbgMessage("Dbg: %s is a backup of %s, named in this run; skipped.\n", name,
             profile);
  return true;
}

// Processes the file `name` and reports what failed, setting `*status` to
// EXIT_SOME_FAILED then. Returns whether the file was finished: false only
// when a request to stop undid it.
bool ProcessFile(const char* name, const ExpandedArgument& argument,
                 std::int32_t scale, HandledFiles* handled, int* status) {
  Leftovers leftovers{};
  const int processed =
      argument.unrepresentable
          ? RefuseUnrepresentableName()
          : ProcessDpFile(name, scale, &leftovers, argument.listed, handled);
  bool undone = false;
  if (processed == 0) {
    // Read once: printing may disturb the thread's last-error value.
    const plat::DWORD code = plat::GetLastError();
    undone = code == plat::ERROR_OPERATION_ABORTED && StopRequested();
    ReportError(code, "Processing failed for", name);
    *status = EXIT_SOME_FAILED;
  }
  // Updated, but something stays beside it: the run failed.
  for (int i = 0; i < leftovers.count; ++i) {
    const Leftover& leftover = leftovers.items[i];
    ReportError(leftover.code, leftover.what, leftover.name);
    *status = EXIT_SOME_FAILED;
  }
  return !undone;
}

// Processes the file arguments in order until the run is asked to stop,
// counting in `progress` those it finished. Each is finished or undone
// before the next begins, so the finished ones come first.
int ProcessFiles(int argc, char** argv,
                 const std::vector<ExpandedArgument>& arguments,
                 std::int32_t scale, RunProgress* progress) {
  const int first = optind;
  const std::vector<const char*> profiles =
      FindBackupsOfNamedProfiles(first, argc, argv, arguments);
  progress->total = argc - first;
  HandledFiles handled;
  int status = EXIT_ALL_DONE;
  while (optind < argc && !StopRequested()) {
    const int index = optind++;
    const char* name = argv[index];
    const bool finished =
        LeftOutBeforeHeading(name,
                             profiles[static_cast<std::size_t>(index - first)]) ||
        ProcessFile(name, arguments[index], scale, &handled, &status);
    if (finished) ++progress->finished;
  }
  if (progress->finished < progress->total) {
    progress->next = arguments[first + progress->finished].text.c_str();
  }
  return status;
}

int ScanAndProcess(const std::vector<ExpandedArgument>& arguments,
                   RunProgress* progress) {
  // The scanner works on a C argument vector, over copies of the texts.
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  texts.reserve(arguments.size());
  pointers.reserve(arguments.size() + 1);
  for (const ExpandedArgument& argument : arguments) {
    texts.push_back(argument.text);
    pointers.push_back(texts.back().data());
  }
  pointers.push_back(nullptr);
  const int argc = static_cast<int>(arguments.size());
  char** const argv = pointers.data();

  std::int32_t scale = kDefaultScale;
  int status = EXIT_ALL_DONE;
  if (ScanOptions(argc, argv, arguments, &scale, &status) ==
      ScanResult::kStop) {
    return status;
  }

  if ((RunFlags & FLAG_NOLOGO) == 0) ShowBanner();
  if (optind >= argc) {
    std::printf("ERROR:%x  At least one .DP file must be specified.\n",
                plat::ERROR_INVALID_PARAMETER);
    return EXIT_BAD_COMMAND;
  }
  const int misplaced = FindMisplacedOption(optind, argc, arguments);
  if (misplaced >= 0) {
    std::printf("ERROR:%x  Options must come before the file names: %s\n",
                plat::ERROR_INVALID_PARAMETER, argv[misplaced]);
    return EXIT_BAD_COMMAND;
  }
  return ProcessFiles(argc, argv, arguments, scale, progress);
}

}  // namespace

void ReportUnreadableCommandLine(plat::DWORD code) {
  std::printf("ERROR:%x  Cannot read the command line.\n", code);
}

int FinishRun(int status, const RunProgress& progress) {
  const int signal = plat::InterruptSignal();
  if (signal != 0) {
    ReportInterruption(progress.finished, progress.total,
                       progress.finished < progress.total ? progress.next
                                                          : nullptr);
    return EXIT_INTERRUPTED + signal;
  }
  if (FlushStandardOutput() == 0) {
    ReportOutputFailure(progress.finished, progress.total);
    return EXIT_SOME_FAILED;
  }
  return status;
}

int RunVextor(const std::vector<ExpandedArgument>& arguments) {
  int status = EXIT_SOME_FAILED;
  RunProgress progress;
  try {
    status = ScanAndProcess(arguments, &progress);
  } catch (...) {
    // Only the copies of the arguments and what is known of the file names
    // are made here, before any file; each file catches its own.
    ReportUnreadableCommandLine(CodeOfCurrentException());
  }
  return FinishRun(status, progress);
}

}  // namespace vx
