// The option scanner.
//
// The input's lines are the argument vector, argument 0 first (a NUL byte
// ends an argument early, as in a real argument vector). The scanner is
// called with the program's option string until it returns -1 and must give
// what a plain model of the documented rules gives: the same results in the
// same order, the same option arguments (pointing into the argument vector,
// into the argument that held them), the same final index, and for each
// error exactly one message of the documented form that fits its buffer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "cli/getopt.h"
#include "fuzz/fuzz_check.h"
#include "platform/platform.h"

namespace vx::fuzz {
namespace {

constexpr std::string_view kOptions = "ehn:s:vx?";
// The message texts; each ends in a blank, so that two blanks stand before
// the character.
constexpr std::string_view kIllegal = ": illegal option -- ";
constexpr std::string_view kMissing = ": option requires an argument -- ";
constexpr std::size_t kMessageRoom =
    plat::MAX_NAME - 1;  // without the terminator

// One result of the scanner.
struct Step {
  int result = -1;
  std::optional<std::string> argument;  // for a letter that takes one
  std::string message;                  // what the call wrote to the console
};

std::string Message(std::string_view program, std::string_view text,
                    char character) {
  const std::size_t fixed = 1 + text.size() + 1 + 1 + 1;
  const std::size_t shown = std::min(program.size(), kMessageRoom - fixed);
  return std::string(program.substr(0, shown)) + " " + std::string(text) + " " +
         character + "\n";
}

// The documented rules, written out plainly: options stand before all other
// arguments, "--" ends them and is skipped, a lone "-" is no option, letters
// group, an option's argument is the rest of its group or the next
// argument; ':' and characters not in the option string are illegal.
std::vector<Step> Model(const std::vector<std::string_view>& args,
                        int* final_index) {
  std::vector<Step> steps;
  const std::string_view program = args[0];
  std::size_t index = 1;
  while (index < args.size()) {
    const std::string_view arg = args[index];
    if (arg.size() < 2 || arg[0] != '-') break;
    if (arg == "--") {
      ++index;
      break;
    }
    bool took_argument = false;
    for (std::size_t at = 1; at < arg.size() && !took_argument; ++at) {
      const char c = arg[at];
      const std::size_t letter =
          c == ':' ? std::string_view::npos : kOptions.find(c);
      if (letter == std::string_view::npos) {
        steps.push_back({'?', {}, Message(program, kIllegal, c)});
        continue;
      }
      const auto result = static_cast<unsigned char>(c);
      if (letter + 1 < kOptions.size() && kOptions[letter + 1] == ':') {
        took_argument = true;
        if (at + 1 < arg.size()) {
          steps.push_back({result, std::string(arg.substr(at + 1)), ""});
        } else if (index + 1 < args.size()) {
          steps.push_back({result, std::string(args[++index]), ""});
        } else {
          steps.push_back({'?', {}, Message(program, kMissing, c)});
        }
      } else {
        steps.push_back({result, {}, ""});
      }
    }
    ++index;
  }
  *final_index = static_cast<int>(std::min(index, args.size()));
  return steps;
}

class RecordingConsole : public plat::Os {
 public:
  void WriteErrorConsole(const char* text, std::size_t length) override {
    written.append(text, length);
  }
  std::string written;
};

void CheckScan(std::string_view input) {
  std::vector<std::string> texts = SplitAt(input, '\n');
  if (texts.size() > 64) texts.resize(64);
  std::vector<char*> argv;
  std::vector<std::string_view> args;  // as the scanner sees them
  for (std::string& text : texts) {
    argv.push_back(text.data());
    args.emplace_back(text.c_str());
  }
  argv.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());

  int expected_index = 0;
  const std::vector<Step> expected = Model(args, &expected_index);

  RecordingConsole console;
  plat::InstallOs(&console);
  ResetOptionScannerForTesting();
  std::vector<Step> steps;
  int last_index = optind;
  for (;;) {
    console.written.clear();
    const int result = getopt(argc, argv.data(), kOptions.data());
    VX_FUZZ_CHECK(optind >= last_index && optind <= argc,
                  "optind went from " + std::to_string(last_index) + " to " +
                      std::to_string(optind));
    last_index = optind;
    if (result == -1) break;
    VX_FUZZ_CHECK(steps.size() <= input.size(), "the scan does not end");
    Step step{result, {}, console.written};
    if (result != '?' && optarg != nullptr) {
      // The argument lies in the argument vector, in the one just passed.
      const char* holder = argv[static_cast<std::size_t>(optind - 1)];
      VX_FUZZ_CHECK(optarg >= holder && optarg <= holder + std::strlen(holder),
                    "optarg points outside its argument");
      step.argument = optarg;
    }
    steps.push_back(step);
  }
  plat::InstallOs(nullptr);

  VX_FUZZ_CHECK(steps.size() == expected.size(),
                std::to_string(steps.size()) + " results, expected " +
                    std::to_string(expected.size()));
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string at = "result " + std::to_string(i) + ": ";
    VX_FUZZ_CHECK(steps[i].result == expected[i].result,
                  at + std::to_string(steps[i].result) + ", expected " +
                      std::to_string(expected[i].result));
    VX_FUZZ_CHECK(
        steps[i].argument == expected[i].argument,
        at + "argument " +
            (steps[i].argument ? Shown(*steps[i].argument) : "none") +
            ", expected " +
            (expected[i].argument ? Shown(*expected[i].argument) : "none"));
    VX_FUZZ_CHECK(steps[i].message == expected[i].message,
                  at + "message " + Shown(steps[i].message) + ", expected " +
                      Shown(expected[i].message));
  }
  VX_FUZZ_CHECK(optind == expected_index, "optind " + std::to_string(optind) +
                                              ", expected " +
                                              std::to_string(expected_index));
  ResetOptionScannerForTesting();
}

}  // namespace
}  // namespace vx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  vx::fuzz::CheckScan(vx::fuzz::InputText(data, size));
  return 0;
}
