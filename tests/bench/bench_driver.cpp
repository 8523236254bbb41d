// Runs the program and the floor program side by side on freshly generated
// damage profiles and prints the time of each, their ratio (program /
// floor), and the program's peak memory. Ratios taken in one run are fair on
// a noisy machine; absolute times are not.
//
//   B1       a folder of typical profiles (25 boxes, about 2 KB each),
//            rescaled as a user does it: vextor -nologo *.DP
//   B2       one profile of 20,000 boxes (about 1.2 MB)
//   B3       one profile of about 50 MB: time, and peak memory against
//            2 x the file's size + 16 MB
//   scaling  the time per file of B1 with 1,000 and with 8,000 files
//
// A ratio is the median of the rounds' ratios, each round running the
// program and the floor back to back; the spread of the rounds follows it.
//
// Usage: vextor_bench --program P --floor F --dir D [--repeat N]
//                     [--files N] [--verbose] [B1] [B2] [B3] [scaling]
// Without a benchmark name every one runs. D is emptied and reused; it
// should lie on the file system whose flushes are to be measured.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string program;
  std::string floor;
  fs::path dir;
  int repeat = 3;
  int files = 2000;
  bool verbose = false;  // every run's time, not only the medians
  std::vector<std::string> benchmarks;
};

// One child run: wall time and the peak resident memory.
struct Measure {
  double seconds = 0;
  double peak_mb = 0;
};

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "vextor_bench: %s\n", message.c_str());
  std::exit(2);
}

// A small deterministic generator, so that every run sees the same files.
class Numbers {
 public:
  explicit Numbers(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // A value as profiles hold them: up to three integer digits, two
  // decimals, now and then negative.
  std::string Value() {
    const std::uint32_t hundredths = Next() % 100000;
    std::string text = Next() % 5 == 0 ? "-" : "";
    text += std::to_string(hundredths / 100) + ".";
    text += static_cast<char>('0' + hundredths / 10 % 10);
    text += static_cast<char>('0' + hundredths % 10);
    return text;
  }

 private:
  std::uint64_t state_;
};

const char* const kParts[] = {"head", "torso", "left arm", "right arm",
                              "left leg", "right leg", "hull", "turret"};

// A profile as users have them: a comment, a general section, the boxes
// and a trailing section, CRLF line ends.
std::string MakeProfile(int boxes, std::uint32_t seed) {
  Numbers numbers(seed);
  std::string text =
      "; Damage profile, generated for benchmarking\r\n"
      "; Values are in model units.\r\n\r\n"
      "[GENERAL]\r\nModel=Benchmark unit " + std::to_string(seed) +
      "\r\nVersion=3\r\nAuthor=Vextor benchmark\r\n\r\n[BOXES]\r\n";
  for (int i = 0; i < boxes; ++i) {
    text += "Box" + std::to_string(i + 1) + "=" + kParts[numbers.Next() % 8] +
            " " + std::to_string(i + 1);
    for (int v = 0; v < 6; ++v) text += "," + numbers.Value();
    text += "\r\n";
  }
  text +=
      "\r\n[MATERIALS]\r\nArmour=steel, 40 mm\r\nGlass=laminated, 12 mm\r\n"
      "Track=cast steel links\r\nPaint=matt olive, two coats\r\n\r\n"
      "[NOTES]\r\nComment=Generated for timing; not a real model.\r\n"
      "Units=Every box is given as six numbers: two corners, x y z each.\r\n"
      "Revision=Boxes checked against the drawings of the third series.\r\n";
  return text;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out.flush()) Die("cannot write " + path.string());
}

// Empties the work folder and fills it with `count` profiles of `boxes`
// boxes; returns their names in the order a shell expands *.DP, and the
// total size. Everything is on disk before the timing starts.
std::vector<std::string> MakeFolder(const Options& options, int count, int boxes,
                                    std::uintmax_t* bytes) {
  fs::remove_all(options.dir);
  fs::create_directories(options.dir);
  std::vector<std::string> names;
  *bytes = 0;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "PROFILE%05d.DP", i + 1);
    const std::string profile = MakeProfile(boxes, static_cast<std::uint32_t>(i));
    WriteFile(options.dir / name, profile);
    names.emplace_back(name);
    *bytes += profile.size();
  }
  std::sort(names.begin(), names.end());
  sync();
  return names;
}

// Runs `command` in `dir`, its output sent to the null device. A failing
// run ends the benchmark: its figures would mean nothing.
Measure RunChild(const std::vector<std::string>& command, const fs::path& dir) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) Die("cannot fork");
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
        chdir(dir.c_str()) != 0) {
      _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) Die("cannot wait for the child");
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Die(command[0] + " failed in " + dir.string() + " (status " +
        std::to_string(status) + ")");
  }
  return {std::chrono::duration<double>(end - start).count(),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

std::vector<std::string> Command(const std::string& program,
                                 const std::vector<std::string>& leading,
                                 const std::vector<std::string>& names) {
  std::vector<std::string> command{program};
  command.insert(command.end(), leading.begin(), leading.end());
  command.insert(command.end(), names.begin(), names.end());
  return command;
}

struct Pair {
  Measure program;
  Measure floor;
  std::uintmax_t bytes = 0;
  // program / floor of each round, the two run back to back: the median
  // of these is the figure, their spread shows how noisy the machine was.
  std::vector<double> ratios;
  double Ratio() const;
  std::string Spread() const;
};

std::string Time(double seconds) {
  char text[32];
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1000);
  }
  return text;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Pair::Ratio() const { return Median(ratios); }

std::string Pair::Spread() const {
  if (ratios.size() < 2) return "";
  const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
  char text[48];
  std::snprintf(text, sizeof text, " (runs %.2f to %.2f)", *low, *high);
  return text;
}

// Runs program and floor alternately, each on a fresh folder; the median
// time and the largest peak memory of each, and the ratio of each round.
Pair Compare(const Options& options, int count, int boxes, int repeat) {
  std::vector<double> program_times;
  std::vector<double> floor_times;
  Pair pair;
  for (int round = 0; round < repeat; ++round) {
    std::vector<std::string> names = MakeFolder(options, count, boxes, &pair.bytes);
    const Measure program =
        RunChild(Command(options.program, {"-nologo"}, names), options.dir);
    names = MakeFolder(options, count, boxes, &pair.bytes);
    const Measure floor = RunChild(Command(options.floor, {}, names), options.dir);
    program_times.push_back(program.seconds);
    floor_times.push_back(floor.seconds);
    pair.ratios.push_back(program.seconds / floor.seconds);
    if (options.verbose) {
      std::printf("  run %d: program %s, floor %s\n", round + 1,
                  Time(program.seconds).c_str(), Time(floor.seconds).c_str());
    }
    pair.program.peak_mb = std::max(pair.program.peak_mb, program.peak_mb);
    pair.floor.peak_mb = std::max(pair.floor.peak_mb, floor.peak_mb);
  }
  pair.program.seconds = Median(program_times);
  pair.floor.seconds = Median(floor_times);
  fs::remove_all(options.dir);
  return pair;
}

double Megabytes(std::uintmax_t bytes) { return static_cast<double>(bytes) / (1024 * 1024); }

void PrintRow(const char* name, int count, const Pair& pair, const char* target) {
  std::printf("%-8s %6d %9.1f MB %11s %11s %7.2f   %s%s\n", name, count,
              Megabytes(pair.bytes), Time(pair.program.seconds).c_str(),
              Time(pair.floor.seconds).c_str(), pair.Ratio(), target,
              pair.Spread().c_str());
}

void PrintHeader() {
  std::printf("%-8s %6s %12s %11s %11s %7s   %s\n", "", "files", "size", "program",
              "floor", "ratio", "target");
}

// Typical profiles: 25 boxes, about 2 KB.
constexpr int kTypicalBoxes = 25;

void RunB1(const Options& options) {
  PrintRow("B1", options.files,
           Compare(options, options.files, kTypicalBoxes, options.repeat),
           "<= 1.5");
}

void RunB2(const Options& options) {
  PrintRow("B2", 1, Compare(options, 1, 20000, options.repeat), "<= 3");
}

void RunB3(const Options& options) {
  // About 64 bytes a box: 50 MB.
  const Pair pair = Compare(options, 1, 780000, std::min(options.repeat, 3));
  PrintRow("B3", 1, pair, "(time)");
  const double target = 2 * Megabytes(pair.bytes) + 16;
  std::printf("%-8s %6s %12s %8.1f MB %8.1f MB %7.2f   <= %.1f MB (2 x size + 16 MB): %s\n",
              "B3 peak", "", "", pair.program.peak_mb, pair.floor.peak_mb,
              pair.program.peak_mb / target, target,
              pair.program.peak_mb <= target ? "met" : "NOT met");
}

// The time per file with 1,000 and with 8,000 files, the two folders
// taking turns round by round, so that a change in the machine's load
// falls on both.
void RunScaling(const Options& options) {
  std::vector<double> small_per_file;
  std::vector<double> large_per_file;
  std::vector<double> small_floor;
  std::vector<double> large_floor;
  std::vector<double> growth;
  Pair small;
  Pair large;
  for (int round = 0; round < options.repeat; ++round) {
    small = Compare(options, 1000, kTypicalBoxes, 1);
    large = Compare(options, 8000, kTypicalBoxes, 1);
    small_per_file.push_back(small.program.seconds / 1000);
    large_per_file.push_back(large.program.seconds / 8000);
    small_floor.push_back(small.floor.seconds / 1000);
    large_floor.push_back(large.floor.seconds / 8000);
    growth.push_back(large_per_file.back() / small_per_file.back());
    if (options.verbose) {
      std::printf("  round %d: per file %s with 1,000, %s with 8,000: %.2f\n", round + 1,
                  Time(small_per_file.back()).c_str(), Time(large_per_file.back()).c_str(),
                  growth.back());
    }
  }
  const auto row = [](int files, const Pair& pair, double per_file, double floor) {
    std::printf("%-8s %6d %9.1f MB %11s %11s %7s   per file %s (floor %s)\n", "scaling",
                files, Megabytes(pair.bytes), "", "", "", Time(per_file).c_str(),
                Time(floor).c_str());
  };
  row(1000, small, Median(small_per_file), Median(small_floor));
  row(8000, large, Median(large_per_file), Median(large_floor));
  Pair rounds;
  rounds.ratios = growth;
  std::printf("%-8s %6s %12s %11s %11s %7.2f   <= 1.3 (time per file, 8,000 / 1,000)%s\n",
              "scaling", "", "", "", "", rounds.Ratio(), rounds.Spread().c_str());
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Die("missing value after " + word);
      return argv[++i];
    };
    if (word == "--program") {
      options.program = fs::absolute(value()).string();
    } else if (word == "--floor") {
      options.floor = fs::absolute(value()).string();
    } else if (word == "--dir") {
      options.dir = fs::absolute(value());
    } else if (word == "--repeat") {
      options.repeat = std::max(1, std::atoi(value().c_str()));
    } else if (word == "--verbose") {
      options.verbose = true;
    } else if (word == "--files") {
      options.files = std::max(1, std::atoi(value().c_str()));
    } else if (word == "B1" || word == "B2" || word == "B3" || word == "scaling") {
      options.benchmarks.push_back(word);
    } else {
      Die("unknown argument " + word);
    }
  }
  if (options.program.empty() || options.floor.empty() || options.dir.empty()) {
    Die("usage: vextor_bench --program P --floor F --dir D [--repeat N] "
        "[--files N] [--verbose] [B1] [B2] [B3] [scaling]");
  }
  if (options.benchmarks.empty()) options.benchmarks = {"B1", "B2", "B3", "scaling"};
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  std::printf("program: %s\nfloor:   %s\nfolder:  %s\nmedian of %d runs each "
              "(B3 at most 3)\n\n",
              options.program.c_str(), options.floor.c_str(), options.dir.c_str(),
              options.repeat);
  PrintHeader();
  for (const std::string& name : options.benchmarks) {
    if (name == "B1") RunB1(options);
    if (name == "B2") RunB2(options);
    if (name == "B3") RunB3(options);
    if (name == "scaling") RunScaling(options);
    std::fflush(stdout);
  }
  return 0;
}
