/*
 * Tests ScaleDamageBoxes. It finds a profile file's BOXES section, multiplies the six numbers of
 * each entry by a scale and writes them back with two decimals. Each entry is listed on standard
 * output with its rewritten form, and under FLAG_DEBUG each step is logged to standard error. The
 * file goes through the installed plat::Os, here ProfileOs, which counts writes and injects read,
 * write and conversion failures. A failure returns 0, leaves a platform error code and keeps the
 * file's bytes. A success writes once and keeps every byte outside the numbers.
 */
#include "profile/scale_damage_boxes.h"

#include <gtest/gtest.h>

#include <string>

#include "diag/run_flags.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "support/stream_capture.h"
#include "support/utf16_file.h"

namespace vx {
namespace {


// Counts whole-file writes and fails reads or writes on request.
class ProfileOs : public plat::Os {
 public:
  // With read_error set, the read fails the way a platform read does: it sets the last error and
  // returns 0 without looking at the file.
  int ReadWholeFile(const char* name, std::string* contents) override {
    if (read_error != 0) {
      SetLastError(read_error);
      return 0;
    }
    return Os::ReadWholeFile(name, contents);
  }
  int WriteWholeFile(const char* name, const std::string& contents) override {
    // The count comes before the failure check, so writes counts attempts. A test expecting 0
    // therefore proves that no write was even tried.
    ++writes;
    if (write_error != 0) {
      SetLastError(write_error);
      return 0;
    }
    return Os::WriteWholeFile(name, contents);
  }

  // Fails the conversions for the listing from the n-th on.
  int WideToOutputText(const char16_t* units, std::size_t count,
                       std::string* out) override {
    // Every call is counted, and failed_conversion 0 never fails. With failed_conversion 3, the
    // first two calls pass and the third and every later one fail.
    if (++conversions >= failed_conversion && failed_conversion > 0) {
      SetLastError(plat::ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    return Os::WideToOutputText(units, count, out);
  }

  // Zero means no injected failure; a test sets these before Run.
  plat::DWORD read_error = 0;
  plat::DWORD write_error = 0;
  int writes = 0;
  int conversions = 0;
  int failed_conversion = 0;
};

struct Outcome {
  int result;
  plat::DWORD code;
  std::string out;
  std::string err;
};

const char kFile[] = "work.DP";
const char kScanning[] = "Dbg: Scanning for BOXES section in work.DP\n";
const char kLoaded[] = "Dbg: BOXES section loaded.\n";

// The three debug lines logged, in this order, for each entry that is read, parsed and rescaled.
std::string EntryLog(const std::string& key) {
  return "Dbg: Scanning for \"" + key + "\" value in BOXES section.\n" +
         "Dbg: Value loaded.\n" +
         "Dbg: Value loaded and box structure filled.\n";
}

class ScaleDamageBoxesTest : public testing::Test {
 protected:
  void SetUp() override {
    // RunFlags is global and some tests overwrite it, so it is saved, set to FLAG_DEBUG alone
    // (making the Dbg lines appear) and restored in TearDown.
    saved_flags_ = RunFlags;
    RunFlags = FLAG_DEBUG;
    plat::InstallOs(&os_);
  }
  void TearDown() override {
    // The fake is uninstalled first, since os_ is destroyed with the fixture and no later code may
    // reach it.
    plat::InstallOs(nullptr);
    RunFlags = saved_flags_;
  }

  Outcome Run(std::int32_t scale, const char* file = kFile) {
    test::StreamCapture capture;
    // The last error is cleared so that code reflects only this call. The capture is already
    // running, so both the listing and the log are caught.
    plat::SetLastError(0);
    Outcome outcome{};
    outcome.result = ScaleDamageBoxes(file, scale);
    outcome.code = plat::GetLastError();
    const test::CapturedStreams streams = capture.Finish();
    outcome.out = streams.out;
    outcome.err = streams.err;
    return outcome;
  }

  test::ScratchDir dir_;
  ProfileOs os_;

 private:
  std::uint32_t saved_flags_ = 0;
};

TEST_F(ScaleDamageBoxesTest, ListsRewritesAndLogsEachEntryInOrder) {
  // CR LF lines, a comment line and an [Other] section with its own Box1, which must stay as it
  // is.
  dir_.Write(kFile,
             "; damage profile\r\n[BOXES]\r\nBox1=head,1,2,3,4,5,6\r\n"
             "Box2 = arm,0.5,1,1.5,2,2.5,3 \r\n[Other]\r\nBox1=x,1\r\n");
  const Outcome run = Run(2);
  EXPECT_EQ(run.result, 1);
  // Each entry is listed as its key and trimmed value, then a line indented ten blanks with the
  // rescaled value.
  EXPECT_EQ(run.out,
            "  Box1 = head,1,2,3,4,5,6\n"
            "          head,2.00,4.00,6.00,8.00,10.00,12.00\n"
            "  Box2 = arm,0.5,1,1.5,2,2.5,3\n"
            "          arm,1.00,2.00,3.00,4.00,5.00,6.00\n");
  EXPECT_EQ(run.err,
            kScanning + std::string(kLoaded) + EntryLog("Box1") + EntryLog("Box2"));
  // Only the numbers change. The blanks around "=", the trailing blank, the CR LF ends and
  // [Other]'s Box1 stay byte for byte.
  EXPECT_EQ(dir_.Read(kFile),
            "; damage profile\r\n[BOXES]\r\n"
            "Box1=head,2.00,4.00,6.00,8.00,10.00,12.00\r\n"
            "Box2 = arm,1.00,2.00,3.00,4.00,5.00,6.00 \r\n[Other]\r\nBox1=x,1\r\n");
  EXPECT_EQ(os_.writes, 1);
}

TEST_F(ScaleDamageBoxesTest, OtherScales) {
  // Values round half away from zero at two decimals, as floats hold them. 0.125 gives 0.13, while
  // 2.675, stored just below, gives 2.67. -0.001 keeps its sign as -0.00 except at scale 0. 1
  // still becomes 1.00 at scale 1. 65538 acts as 2 and 65535 as -1, that is, the scale's low 16
  // bits read as signed.
  const struct {
    std::int32_t scale;
    const char* first;
    const char* second;
  } cases[] = {
      {1, "head,0.13,2.67,1.00,0.38,9.99,-0.00",
       "head,1.00,-2.00,3.00,4.00,5.00,6.00"},
      {0, "head,0.00,0.00,0.00,0.00,0.00,0.00",
       "head,0.00,0.00,0.00,0.00,0.00,0.00"},
      {-2, "head,-0.25,-5.35,-2.01,-0.75,-19.99,0.00",
       "head,-2.00,4.00,-6.00,-8.00,-10.00,-12.00"},
      {2, "head,0.25,5.35,2.01,0.75,19.99,-0.00",
       "head,2.00,-4.00,6.00,8.00,10.00,12.00"},
      {65538, "head,0.25,5.35,2.01,0.75,19.99,-0.00",
       "head,2.00,-4.00,6.00,8.00,10.00,12.00"},
      {65535, "head,-0.13,-2.67,-1.00,-0.38,-9.99,0.00",
       "head,-1.00,2.00,-3.00,-4.00,-5.00,-6.00"},
  };
  for (const auto& c : cases) {
    dir_.Write(kFile,
               "[BOXES]\nA=head,0.125,2.675,1.005,0.375,9.995,-0.001\n"
               "B=head,1,-2,3,4,5,6\n");
    const Outcome run = Run(c.scale);
    EXPECT_EQ(run.result, 1) << c.scale;
    EXPECT_EQ(dir_.Read(kFile), std::string("[BOXES]\nA=") + c.first + "\nB=" +
                                    c.second + "\n")
        << c.scale;
  }
}

// A failing entry ends the walk: result 0, the code, the debug line, the
// listing up to that entry, and the file exactly as it was.
TEST_F(ScaleDamageBoxesTest, FailuresLeaveTheFileUntouched) {
  const std::string good = "Box1=head,1,2,3,4,5,6\n";
  const std::string good_out =
      "  Box1 = head,1,2,3,4,5,6\n"
      "          head,2.00,4.00,6.00,8.00,10.00,12.00\n";
  // code is the last error and need not match the number in the debug line: malformed entries
  // leave 87 while 57 is logged. A key or value reading ERROR:2 fails with code 2. A blank after a
  // comma breaks the count of six. 1e39 is out of float range when read, while 3e38 only goes out
  // of range once doubled. The listing stops at the failing entry, whose rescaled line never
  // appears.
  const struct {
    std::string contents;
    plat::DWORD code;
    std::string out;
    std::string last_debug_line;
  } cases[] = {
      {"[OTHER]\n" + good, 2, "", "Dbg: ERROR:2  BOXES section not found.\n"},
      {"[BOXES]\nERROR:2=head,1,2,3,4,5,6\n", 2, "",
       "Dbg: ERROR:2  BOXES section not found.\n"},
      {"[BOXES]\n" + good + "Box2=ERROR:2\n" + good, 2, good_out,
       "Dbg: ERROR:2  Value not found.\n"},
      {"[BOXES]\n" + good + "Box2=,,,\n" + good, 87, good_out + "  Box2 = ,,,\n",
       "Dbg: ERROR:57  Malformed damage box, cannot find name.\n"},
      {"[BOXES]\nBox2=\n", 87, "  Box2 = \n",
       "Dbg: ERROR:57  Malformed damage box, cannot find name.\n"},
      {"[BOXES]\n" + good + "Box2=head,   \n", 87, good_out + "  Box2 = head,\n",
       "Dbg: ERROR:57  Malformed damage box, cannot parse past name.\n"},
      {"[BOXES]\n" + good + good + "Box3=head,1, 2,3,4,5,6\n", 87,
       good_out + good_out + "  Box3 = head,1, 2,3,4,5,6\n",
       "Dbg: ERROR:57  Incorrect number of values in damage box.\n"},
      {"[BOXES]\nBox2=head,1,2,3,4,5,1e39\n", 87,
       "  Box2 = head,1,2,3,4,5,1e39\n",
       "Dbg: ERROR:57  Damage box value out of range.\n"},
      {"[BOXES]\n" + good + "Box2=head,3e38,1,1,1,1,1\n", 87,
       good_out + "  Box2 = head,3e38,1,1,1,1,1\n",
       "Dbg: ERROR:57  Damage box value out of range.\n"},
  };
  for (const auto& c : cases) {
    dir_.Write(kFile, c.contents);
    // Reset so each case's write count stands alone.
    os_.writes = 0;
    const Outcome run = Run(2);
    EXPECT_EQ(run.result, 0) << c.contents;
    EXPECT_EQ(run.code, c.code) << c.contents;
    EXPECT_EQ(run.out, c.out) << c.contents;
    // A fatal check, so the substr below never starts past the end and throws.
    ASSERT_GE(run.err.size(), c.last_debug_line.size()) << c.contents;
    EXPECT_EQ(run.err.substr(run.err.size() - c.last_debug_line.size()),
              c.last_debug_line)
        << c.contents;
    EXPECT_EQ(os_.writes, 0) << c.contents;
    EXPECT_EQ(dir_.Read(kFile), c.contents);
  }
}

TEST_F(ScaleDamageBoxesTest, AMissingFileHasNoSection) {
  // A missing file counts as having no section. It gives ERROR_FILE_NOT_FOUND, logs ERROR:2, and
  // the file is not created.
  const Outcome run = Run(2, "absent.DP");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.code, plat::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Dbg: Scanning for BOXES section in absent.DP\n"
            "Dbg: ERROR:2  BOXES section not found.\n");
  EXPECT_FALSE(dir_.Exists("absent.DP"));
}

TEST_F(ScaleDamageBoxesTest, AReadFailureKeepsThePlatformCode) {
  dir_.Write(kFile, "[BOXES]\nBox1=head,1,2,3,4,5,6\n");
  os_.read_error = plat::ERROR_ACCESS_DENIED;
  const Outcome run = Run(2);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.code, plat::ERROR_ACCESS_DENIED);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kScanning + std::string("Dbg: ERROR:5  Cannot read work.DP.\n"));
}

TEST_F(ScaleDamageBoxesTest, ASaveFailureKeepsItsCodeAndTheFile) {
  const std::string contents = "[BOXES]\nBox1=head,1,2,3,4,5,6\n";
  dir_.Write(kFile, contents);
  // Listing and log run complete before the single write fails. The code stays ERROR_DISK_FULL and
  // the file keeps its old bytes.
  os_.write_error = plat::ERROR_DISK_FULL;
  const Outcome run = Run(2);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.code, plat::ERROR_DISK_FULL);
  EXPECT_EQ(run.out,
            "  Box1 = head,1,2,3,4,5,6\n"
            "          head,2.00,4.00,6.00,8.00,10.00,12.00\n");
  EXPECT_EQ(run.err, kScanning + std::string(kLoaded) + EntryLog("Box1") +
                         "Dbg: ERROR:70  Wpps failed.\n");
  EXPECT_EQ(dir_.Read(kFile), contents);
}

TEST_F(ScaleDamageBoxesTest, AnEmptySectionSucceedsWithoutWriting) {
  // The section holds only a comment. The run succeeds with nothing listed and no write, and the
  // entry under [Next] is not rescaled.
  const std::string contents = "[BOXES]\n; nothing yet\n[Next]\nBox1=a,1,1,1,1,1,1\n";
  dir_.Write(kFile, contents);
  const Outcome run = Run(2);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, kScanning + std::string(kLoaded));
  EXPECT_EQ(os_.writes, 0);
  EXPECT_EQ(dir_.Read(kFile), contents);
}

TEST_F(ScaleDamageBoxesTest, ViewOnlyListsAndValidatesButNeverWrites) {
  // FLAG_VIEWONLY without FLAG_DEBUG logs nothing and lists only each entry's first line. Text
  // after the sixth number passes, but a short entry or an out-of-range value still fails with
  // ERROR_INVALID_PARAMETER, and nothing is written.
  RunFlags = FLAG_VIEWONLY;
  const std::string contents =
      "[BOXES]\nBox1=head,1,2,3,4,5,6\nBox2=arm,1,2,3,4,5,6 spare\n";
  dir_.Write(kFile, contents);
  Outcome run = Run(2);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(run.out,
            "  Box1 = head,1,2,3,4,5,6\n  Box2 = arm,1,2,3,4,5,6 spare\n");
  EXPECT_EQ(run.err, "");  // no debug output without -x
  EXPECT_EQ(os_.writes, 0);
  EXPECT_EQ(dir_.Read(kFile), contents);

  for (const std::string bad : {"Box3=head,1,2,3,4,5\n", "Box3=head,1e40,2,3,4,5,6\n"}) {
    dir_.Write(kFile, contents + bad);
    run = Run(2);
    EXPECT_EQ(run.result, 0) << bad;
    EXPECT_EQ(run.code, plat::ERROR_INVALID_PARAMETER) << bad;
    EXPECT_EQ(os_.writes, 0) << bad;
  }
}

TEST_F(ScaleDamageBoxesTest, DuplicateKeysAreEachScaledOnce) {
  // Keys that differ only in letter case are separate lines, and each is rescaled once with its
  // own values.
  dir_.Write(kFile,
             "[BOXES]\nBox=a,1,1,1,1,1,1\nbox=b,2,2,2,2,2,2\n"
             "Other=o,0,0,0,0,0,0\nBOX = c,3,3,3,3,3,3\n");
  const Outcome run = Run(2);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(dir_.Read(kFile),
            "[BOXES]\nBox=a,2.00,2.00,2.00,2.00,2.00,2.00\n"
            "box=b,4.00,4.00,4.00,4.00,4.00,4.00\n"
            "Other=o,0.00,0.00,0.00,0.00,0.00,0.00\n"
            "BOX = c,6.00,6.00,6.00,6.00,6.00,6.00\n");
}

TEST_F(ScaleDamageBoxesTest, LongSectionsAndEntriesAreProcessedWhole) {
  // Far more key names than fit in 260 bytes, and entries longer than 259
  // characters both ways.
  const std::string long_name(1000, 'n');
  // 300 keys and a 1000-character name. The last value has 300 leading zeros, still reads as 6 and
  // becomes 12.00. RunFlags 0 drops the debug log.
  std::string contents = "[BOXES]\n";
  std::string expected = "[BOXES]\n";
  for (int i = 0; i < 300; ++i) {
    const std::string key = "DamageBoxNumber" + std::to_string(i);
    contents += key + "=b" + std::to_string(i) + ",1,2,3,4,5,6\n";
    expected += key + "=b" + std::to_string(i) +
                ",2.00,4.00,6.00,8.00,10.00,12.00\n";
  }
  contents += "Long=" + long_name + ",1,2,3,4,5," + std::string(300, '0') + "6\n";
  expected += "Long=" + long_name + ",2.00,4.00,6.00,8.00,10.00,12.00\n";
  dir_.Write(kFile, contents);
  RunFlags = 0;
  const Outcome run = Run(2);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(dir_.Read(kFile), expected);
}

// A UTF-16 profile is rescaled in its own encoding, the names written back
// from its own code units; the listing and the debug texts show its text in
// the output's encoding (1252 under Wine, with '?' for what it lacks).
TEST_F(ScaleDamageBoxesTest, RescalesAUtf16ProfileInItsOwnEncoding) {
#ifdef _WIN32
  // A Windows build lists in code page 1252, where Ж has no place and shows as '?', and é is the
  // single byte E9. Elsewhere the listing is UTF-8.
  const std::string zhe = "?";
  const std::string e_acute = "\xE9";
#else
  const std::string zhe = "Ж";
  const std::string e_acute = "é";
#endif
  const std::u16string before =
      u"[BOXES]\r\nЖk=Жhull,1,2,3,4,5,6\r\nBox2 = é,0.5,1,1.5,2,2.5,3 \r\n";
  const std::u16string after =
      u"[BOXES]\r\nЖk=Жhull,2.00,4.00,6.00,8.00,10.00,12.00\r\n"
      u"Box2 = é,1.00,2.00,3.00,4.00,5.00,6.00 \r\n";
  for (const auto order : {test::ByteOrder::kLittleEndian, test::ByteOrder::kBigEndian}) {
    dir_.Write(kFile, test::Utf16File(before, order));
    // Reset each round so each byte order must make exactly one write.
    os_.writes = 0;
    const Outcome run = Run(2);
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.out, "  " + zhe + "k = " + zhe + "hull,1,2,3,4,5,6\n" +
                           "          " + zhe + "hull,2.00,4.00,6.00,8.00,10.00,12.00\n" +
                           "  Box2 = " + e_acute + ",0.5,1,1.5,2,2.5,3\n" +
                           "          " + e_acute + ",1.00,2.00,3.00,4.00,5.00,6.00\n");
    EXPECT_EQ(run.err, kScanning + std::string(kLoaded) + EntryLog(zhe + "k") +
                           EntryLog("Box2"));
    EXPECT_EQ(dir_.Read(kFile), test::Utf16File(after, order));
    EXPECT_EQ(os_.writes, 1);
  }
}

// The conversion for the listing can run out of memory, for the key, the
// value or the name: the file fails with code 8, as it was.
TEST_F(ScaleDamageBoxesTest, AFailedConversionFailsTheFileUntouched) {
  const std::string contents = test::Utf16File(
      u"[BOXES]\nBox1=Жhull,1,2,3,4,5,6\nBox2=arm,1,1,1,1,1,1\n", test::ByteOrder::kLittleEndian);
  // Each n fails the n-th conversion and all after it, so each of the first six conversions is in
  // turn the first to fail. Every time, the result is ERROR_NOT_ENOUGH_MEMORY with no write.
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    dir_.Write(kFile, contents);
    os_.writes = 0;
    os_.conversions = 0;
    os_.failed_conversion = n;
    const Outcome run = Run(2);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.code, plat::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_TRUE(run.err.ends_with("Dbg: ERROR:8  Not enough memory.\n")) << run.err;
    EXPECT_EQ(os_.writes, 0);
    EXPECT_EQ(dir_.Read(kFile), contents);
  }
}

}  // namespace
}  // namespace vx
