// Pattern expansion, on a scratch directory made from the input.
//
// The input's lines up to the first empty one name the entries to make in
// an empty scratch directory (a name ending in '/' makes a directory, one
// "dir/name" a file in a directory); the lines after it are the arguments.
// Without an empty line every line is both an entry and an argument. Names
// that would leave the scratch directory are dropped.
//
// Checked, for each argument expanded alone: an argument without a
// wildcard, and one that names an entry exactly as typed, stays as it is;
// a pattern's names each exist, begin with the pattern's directory part as
// typed (up to its last separator before the first wildcard, or its last
// slash or backslash after it), are never "." or ".." or a backup this program
// made, come in the documented order (letter case ignored, byte order between
// names equal but for case) without repeats, and are, for a pattern in the
// current directory, exactly the entries that match it; a pattern that yields
// no name stays as typed. The whole command line expands to the arguments
// expanded one by one, in their places.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "cli/expand_arguments.h"
#include "files/file_names.h"
#include "fuzz/fuzz_check.h"
#include "platform/platform.h"

namespace vx::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxEntries = 24;
constexpr std::size_t kMaxArguments = 12;
constexpr std::size_t kMaxComponent = 60;
constexpr char kProgram[] = "vextor";

char Folded(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// '*' any run of characters, '?' any one character, letters matched
// without regard to case.
bool MatchesPlainly(std::string_view pattern, std::string_view name) {
  // matched[j]: the pattern so far matches the first j characters of name.
  std::vector<bool> matched(name.size() + 1, false);
  matched[0] = true;
  for (const char p : pattern) {
    std::vector<bool> next(name.size() + 1, false);
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (p == '*') {
        next[j] = matched[j] || (j > 0 && next[j - 1]);
      } else if (j > 0) {
        next[j] =
            matched[j - 1] && (p == '?' || Folded(p) == Folded(name[j - 1]));
      }
    }
    matched = std::move(next);
  }
  return matched[name.size()];
}

// As the Windows search matches: a trailing ".*" may also match the end of
// a name without an extension (once: "*.*.*" is not "*").
bool Matches(std::string_view pattern, std::string_view name) {
  return MatchesPlainly(pattern, name) ||
         (pattern.ends_with(".*") &&
          MatchesPlainly(pattern.substr(0, pattern.size() - 2), name));
}

// The documented order of a pattern's names.
bool ComesBefore(const std::string& a, const std::string& b) {
  std::string folded_a = a;
  std::string folded_b = b;
  for (char& c : folded_a) c = Folded(c);
  for (char& c : folded_b) c = Folded(c);
  const auto bytes = [](const std::string& s) {
    return std::basic_string_view<unsigned char>(
        reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  if (folded_a != folded_b) return bytes(folded_a) < bytes(folded_b);
  return bytes(a) < bytes(b);
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

int Number(std::string_view digits) { return std::stoi(std::string(digits)); }

// A backup as this program names one: ".Z" and a stamp of a plausible date
// and time of these years, then the extension or the end of the name.
// (The program recognises more; these it must always leave out.)
bool IsPlainBackupName(std::string_view name) {
  for (std::size_t at = name.find(".Z"); at != std::string_view::npos;
       at = name.find(".Z", at + 1)) {
    const std::string_view stamp = name.substr(at + 2, 14);
    const std::string_view rest = name.substr(std::min(name.size(), at + 16));
    if (stamp.size() != 14 || !AllDigits(stamp)) continue;
    if (!rest.empty() &&
        (rest[0] != '.' || rest.find('.', 1) != std::string_view::npos))
      continue;
    const int year = Number(stamp.substr(0, 4));
    const int month = Number(stamp.substr(4, 2));
    const int day = Number(stamp.substr(6, 2));
    if (year >= 1980 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 &&
        day <= 28 && Number(stamp.substr(8, 2)) < 24 &&
        Number(stamp.substr(10, 2)) < 60 && Number(stamp.substr(12, 2)) < 60) {
      return true;
    }
  }
  return false;
}

// The scratch directory, made once per process and emptied for each input.
class Scratch {
 public:
  Scratch() {
    std::random_device random;
    path_ = fs::temp_directory_path() /
            ("vextor-fuzz-expand-" + std::to_string(random()) +
             std::to_string(random()));
    fs::create_directories(path_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }

  // Empties the directory and makes it the current one; libFuzzer's own
  // relative paths need the previous one back afterwards (Leave).
  void Enter() {
    for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
      fs::remove_all(entry.path());
    }
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  void Leave() const { fs::current_path(previous_); }

  // The names of the entries of the current directory.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  fs::path path_;
  fs::path previous_;
};

// A text as far as a C string holds it.
std::string AsArgument(const std::string& line) { return line.c_str(); }

// Makes the entry a line names, when it stays inside the directory.
void MakeEntry(const std::string& line) {
  std::string name = AsArgument(line);
  std::erase(name, '\\');
  const bool directory = name.ends_with('/');
  std::vector<std::string> parts;
  for (std::string& part : SplitAt(name, '/')) {
    if (part.empty()) continue;
    if (part == "." || part == "..") return;
    part.resize(std::min(part.size(), kMaxComponent));
    parts.push_back(part);
  }
  if (parts.empty() || parts.size() > 2) return;
  std::error_code ignored;
  fs::path path;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    path /= parts[i];
    fs::create_directory(path, ignored);
  }
  path /= parts.back();
  if (directory) {
    fs::create_directory(path, ignored);
  } else if (!fs::exists(fs::symlink_status(path, ignored))) {
    std::ofstream(path) << "x";
  }
}

bool StaysInside(const std::string& argument) {
  return !argument.empty() && argument[0] != '/' && argument[0] != '\\' &&
         argument.find("..") == std::string::npos;
}

std::vector<std::string> Texts(const std::vector<ExpandedArgument>& expanded) {
  std::vector<std::string> texts;
  for (const ExpandedArgument& argument : expanded) {
    VX_FUZZ_CHECK(!argument.unrepresentable, Shown(argument.text));
    texts.push_back(argument.text);
  }
  return texts;
}

std::vector<std::string> ExpandAlone(const std::string& argument) {
  std::vector<std::string> texts =
      Texts(ExpandArguments({{kProgram, false}, {argument, false}}));
  VX_FUZZ_CHECK(!texts.empty() && texts.front() == kProgram, Shown(argument));
  texts.erase(texts.begin());
  return texts;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += " " + Shown(name);
  return text;
}

void CheckPattern(const Scratch& scratch, const std::string& argument,
                  const std::vector<std::string>& names) {
  const std::string report = Shown(argument) + " expands to" + Listed(names);
  const std::size_t first_wildcard = argument.find_first_of("*?");
  if (first_wildcard == std::string::npos) {
    VX_FUZZ_CHECK(names == std::vector<std::string>{argument}, report);
    return;
  }
  // The directory part: up to the last separator before the first
  // wildcard, or up to the last slash or backslash after it.
  std::size_t before_wildcard = 0;
  for (std::size_t i = 0; i < first_wildcard; ++i) {
    if (IsSeparator(argument[i])) before_wildcard = i + 1;
  }
  const std::size_t last_slash = argument.find_last_of("/\\");
  const std::size_t directory_length =
      last_slash != std::string::npos && last_slash > first_wildcard
          ? last_slash + 1
          : before_wildcard;
  const bool here = directory_length == 0;
  std::error_code ignored;
  if ((here && fs::exists(fs::symlink_status(argument, ignored))) ||
      (before_wildcard > 0 && argument[before_wildcard - 1] == ':' &&
       before_wildcard != 2)) {
    VX_FUZZ_CHECK(names == std::vector<std::string>{argument}, report);
    return;
  }
  std::vector<std::string> expected;
  if (here) {
    for (const std::string& name : scratch.Names()) {
      if (Matches(argument, name) && !IsBackupName(name.c_str()))
        expected.push_back(name);
    }
  }
  if (names == std::vector<std::string>{argument}) {
    VX_FUZZ_CHECK(expected.empty(), report + ", not to" + Listed(expected));
    return;
  }
  const std::string directory = argument.substr(0, directory_length);
  // A drive letter ("a:*.DP") is kept in front of the names the search
  // reports; where the system has no drives (POSIX), the search takes it
  // for part of the names, and the names made so do not exist.
  const bool drive = directory_length == 2 && argument[1] == ':';
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    VX_FUZZ_CHECK(name.starts_with(directory), report);
    const std::string bare = name.substr(directory_length);
    VX_FUZZ_CHECK(bare != "." && bare != ".." && !IsPlainBackupName(bare),
                  report);
    VX_FUZZ_CHECK(drive || plat::GetFileAttributesA(name.c_str()) !=
                               plat::INVALID_FILE_ATTRIBUTES,
                  report + ": " + Shown(name) + " does not exist");
    VX_FUZZ_CHECK(i == 0 || ComesBefore(names[i - 1], name),
                  report + ": out of order");
  }
  if (!here) return;
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end(), ComesBefore);
  VX_FUZZ_CHECK(names == sorted, report + ", expected" + Listed(sorted));
}

void CheckExpansion(const Scratch& scratch, std::string_view input) {
  const std::vector<std::string> lines = SplitAt(input, '\n');
  const auto blank = std::find(lines.begin(), lines.end(), "");
  const std::vector<std::string> entries(lines.begin(), blank);
  const std::vector<std::string> typed =
      blank == lines.end() ? lines
                           : std::vector<std::string>(blank + 1, lines.end());

  for (std::size_t i = 0; i < entries.size() && i < kMaxEntries; ++i)
    MakeEntry(entries[i]);

  std::vector<plat::Argument> arguments{{kProgram, false}};
  std::vector<std::string> one_by_one{kProgram};
  for (const std::string& line : typed) {
    const std::string argument = AsArgument(line);
    if (!StaysInside(argument)) continue;
    if (arguments.size() > kMaxArguments) break;
    arguments.push_back({argument, false});
    const std::vector<std::string> names = ExpandAlone(argument);
    CheckPattern(scratch, argument, names);
    one_by_one.insert(one_by_one.end(), names.begin(), names.end());
  }
  const std::vector<std::string> whole = Texts(ExpandArguments(arguments));
  VX_FUZZ_CHECK(whole == one_by_one, "the command line expands to" +
                                         Listed(whole) + ", its arguments to" +
                                         Listed(one_by_one));
}

}  // namespace
}  // namespace vx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  static vx::fuzz::Scratch scratch;
  scratch.Enter();
  vx::fuzz::CheckExpansion(scratch, vx::fuzz::InputText(data, size));
  scratch.Leave();
  return 0;
}
