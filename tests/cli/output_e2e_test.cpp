// The program's output sent to a file or to a device instead of a pipe, as
// users send it (`> listing.txt`, `> NUL`, `> log.txt 2>&1`): each arrives
// whole, and the two streams keep the program's order in one file. Under
// Wine, /dev/null is the NUL device to the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace vx {
namespace {

using Names = std::vector<std::string>;

// Enough boxes that the listing fills any stream buffer several times.
constexpr int kBoxes = 2000;

std::string Profile(const char* values) {
  std::string text = "[BOXES]\n";
  for (int i = 1; i <= kBoxes; ++i) {
    const std::string n = std::to_string(i);
    text += "Box" + n + "=part " + n + "," + values + "\n";
  }
  return text;
}

const std::string kProfile = Profile("1,2,3,4,5,6");
const std::string kTripled = Profile("3.00,6.00,9.00,12.00,15.00,18.00");

const test::ProgramRunner& Program() {
  static const test::ProgramRunner runner(VEXTOR_DEFAULT_PROGRAM);
  return runner;
}

std::string WithoutCarriageReturns(const std::string& text) {
  std::string plain;
  for (char c : text) {
    if (c != '\r') plain.push_back(c);
  }
  return plain;
}

Names Lines(const std::string& text) {
  Names lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// One run in a directory of its own over a fresh copy of the profile.
class OutputTest : public ::testing::Test {
 protected:
  test::ProgramRun Run(const Names& arguments,
                       const test::Redirection& redirection = {}) {
    const std::string sub = "run" + std::to_string(++runs_);
    std::filesystem::create_directory(dir_.path() / sub);
    dir_.Write(sub + "/P.DP", kProfile);
    last_ = sub;
    return Program().Run(arguments, dir_.path() / sub, redirection);
  }
  std::string Profile() const { return dir_.Read(last_ + "/P.DP"); }
  std::string OutputFile() const {
    return (dir_.path() / "output.txt").string();
  }

  test::ScratchDir dir_;
  int runs_ = 0;
  std::string last_;
};

TEST_F(OutputTest, DeviceGetsEverythingAndTheRunIsUnchanged) {
  const Names arguments = {"-nologo", "-x", "-s", "3", "P.DP"};
  const test::ProgramRun piped = Run(arguments);
  ASSERT_EQ(piped.status, 0) << piped.out;
  ASSERT_EQ(Profile(), kTripled);

  const test::ProgramRun discarded = Run(arguments, {"/dev/null"});
  EXPECT_EQ(discarded.status, 0);
  EXPECT_EQ(discarded.out, "");
  EXPECT_EQ(Profile(), kTripled);
  // Standard error, still a pipe, is whole.
  EXPECT_EQ(Lines(discarded.err).size(), Lines(piped.err).size());

  const test::ProgramRun silent =
      Run({"-nologo", "-x", "-s", "3", "P.DP"}, {"/dev/null", true});
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.out + silent.err, "");
  EXPECT_EQ(Profile(), kTripled);
}

// A buffered stream is written out whole when the program ends.
TEST_F(OutputTest, FileGetsTheWholeListing) {
  const Names arguments = {"-s", "3", "P.DP", "missing.DP"};
  const test::ProgramRun piped = Run(arguments);
  ASSERT_EQ(piped.status, 1);

  const test::ProgramRun filed = Run(arguments, {OutputFile()});
  EXPECT_EQ(filed.status, 1);
  EXPECT_EQ(filed.out, "");
  EXPECT_EQ(filed.err, "");
  EXPECT_EQ(WithoutCarriageReturns(dir_.Read("output.txt")), piped.out);
  EXPECT_EQ(Profile(), kTripled);
}

// Both streams in one file: each debug text stands between the listing
// lines printed before and after it.
TEST_F(OutputTest, OneFileForBothStreamsKeepsTheirOrder) {
  const test::ProgramRun run =
      Run({"-nologo", "-x", "-s", "3", "P.DP"}, {OutputFile(), true});
  EXPECT_EQ(run.status, 0);
  const Names lines =
      Lines(WithoutCarriageReturns(dir_.Read("output.txt")));
  int boxes = 0;
  int out_of_order = 0;
  std::string first;
  for (std::size_t i = 1; i + 2 < lines.size(); ++i) {
    if (lines[i].rfind("  Box", 0) != 0) continue;
    ++boxes;
    if (lines[i - 1] == "Dbg: Value loaded." &&
        lines[i + 1] == "Dbg: Value loaded and box structure filled." &&
        lines[i + 2].rfind("          part ", 0) == 0) {
      continue;
    }
    if (out_of_order++ == 0) {
      first = lines[i - 1] + "\n" + lines[i] + "\n" + lines[i + 1] + "\n" +
              lines[i + 2];
    }
  }
  EXPECT_EQ(out_of_order, 0) << "first:\n" << first;
  EXPECT_EQ(boxes, kBoxes);
  EXPECT_EQ(Profile(), kTripled);
}

}  // namespace
}  // namespace vx
