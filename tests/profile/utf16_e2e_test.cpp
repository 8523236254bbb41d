// UTF-16 profiles through the built program: rescaled in their own
// encoding, byte order mark and line ends, every byte but the six numbers
// of each entry in its place (box names outside any code page included),
// and listed in the output's encoding: UTF-8 on POSIX, the ANSI code page
// (1252 under Wine) on Windows, with '?' for what it lacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_dir.h"
#include "support/utf16_file.h"

namespace vx {
namespace {

using test::ByteOrder;

const test::ProgramRunner& Program() {
  static const test::ProgramRunner runner(VEXTOR_DEFAULT_PROGRAM);
  return runner;
}

// Names in Cyrillic and Chinese (outside code page 1252), with an accented
// letter (inside it), one beyond the Basic Multilingual Plane (a surrogate
// pair), and one within quotes that begins with a blank.
const std::u16string kProfile =
    u"; Панцирь\n"
    u"[BOXES]\n"
    u"Box1=Жhull,1,2,3,4,5,6\n"
    u"Box2 = tourelle é,0.5,1,1.5,2,2.5,3 \n"
    u"Box3=\" 炮塔,1,1,1,1,1,1\"\n"
    u"Box4=\U0001F600,-1,0,0,0,0,0.125\n"
    u"[Other]\n"
    u"Box1=Ж,1\n";
const std::u16string kRescaled =
    u"; Панцирь\n"
    u"[BOXES]\n"
    u"Box1=Жhull,2.00,4.00,6.00,8.00,10.00,12.00\n"
    u"Box2 = tourelle é,1.00,2.00,3.00,4.00,5.00,6.00 \n"
    u"Box3=\" 炮塔,2.00,2.00,2.00,2.00,2.00,2.00\"\n"
    u"Box4=\U0001F600,-2.00,0.00,0.00,0.00,0.00,0.25\n"
    u"[Other]\n"
    u"Box1=Ж,1\n";

// The names as the listing shows them.
struct ShownNames {
  std::string zhe_hull, tourelle, pao_ta, smile;
};

ShownNames Names() {
  if (Program().IsWindowsBuild()) return {"?hull", "tourelle \xE9", " ??", "?"};
  return {"Жhull", "tourelle é", " 炮塔", "\U0001F600"};
}

std::string ListingAsRead() {
  const ShownNames n = Names();
  return "  Box1 = " + n.zhe_hull + ",1,2,3,4,5,6\n" +
         "  Box2 = " + n.tourelle + ",0.5,1,1.5,2,2.5,3\n" +
         "  Box3 = " + n.pao_ta + ",1,1,1,1,1,1\n" +
         "  Box4 = " + n.smile + ",-1,0,0,0,0,0.125\n";
}

struct Variant {
  const char* what;
  ByteOrder order;
  std::u16string line_end;
};

const Variant kVariants[] = {
    {"UTF-16LE, CR LF", ByteOrder::kLittleEndian, u"\r\n"},
    {"UTF-16LE, LF", ByteOrder::kLittleEndian, u"\n"},
    {"UTF-16BE, CR LF", ByteOrder::kBigEndian, u"\r\n"},
    {"UTF-16BE, LF", ByteOrder::kBigEndian, u"\n"},
};

std::vector<std::string> Backups(const test::ScratchDir& dir) {
  std::vector<std::string> backups;
  for (const std::string& name : dir.List()) {
    if (name.starts_with("TANK.Z")) backups.push_back(name);
  }
  return backups;
}

TEST(Utf16ProfileTest, IsRescaledInItsOwnEncodingByteForByte) {
  const ShownNames n = Names();
  const std::string listing =
      "TANK.DP:\n"
      "  Box1 = " + n.zhe_hull + ",1,2,3,4,5,6\n"
      "          " + n.zhe_hull + ",2.00,4.00,6.00,8.00,10.00,12.00\n"
      "  Box2 = " + n.tourelle + ",0.5,1,1.5,2,2.5,3\n"
      "          " + n.tourelle + ",1.00,2.00,3.00,4.00,5.00,6.00\n"
      "  Box3 = " + n.pao_ta + ",1,1,1,1,1,1\n"
      "          " + n.pao_ta + ",2.00,2.00,2.00,2.00,2.00,2.00\n"
      "  Box4 = " + n.smile + ",-1,0,0,0,0,0.125\n"
      "          " + n.smile + ",-2.00,0.00,0.00,0.00,0.00,0.25\n";
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.what);
    test::ScratchDir dir;
    const std::string original = test::Utf16File(kProfile, v.order, v.line_end);
    dir.Write("TANK.DP", original);
    dir.Write("TANK.CDP", "companion");
    const test::ProgramRun run = Program().Run({"-nologo", "TANK.DP"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, listing);
    EXPECT_EQ(dir.Read("TANK.DP"), test::Utf16File(kRescaled, v.order, v.line_end));
    const std::vector<std::string> backups = Backups(dir);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(dir.Read(backups[0]), original);
    EXPECT_FALSE(dir.Exists("TANK.CDP"));
  }
}

TEST(Utf16ProfileTest, IsListedInTheOutputsEncodingAndLeftAsItWas) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.what);
    test::ScratchDir dir;
    const std::string original = test::Utf16File(kProfile, v.order, v.line_end);
    dir.Write("TANK.DP", original);
    const test::ProgramRun run = Program().Run({"-nologo", "-v", "TANK.DP"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "TANK.DP:\n" + ListingAsRead());
    EXPECT_EQ(dir.Read("TANK.DP"), original);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"TANK.DP"});
  }
}

// A malformed entry fails the file as in any profile, and leaves it as it
// was; so does a UTF-16 file without a byte order mark, which is read as
// its bytes, as before, and so has no BOXES section.
TEST(Utf16ProfileTest, FailsAsAnyProfileAndKeepsTheFile) {
  const struct {
    const char* what;
    std::string contents;
    const char* error;
  } cases[] = {
      {"a malformed entry",
       test::Utf16File(u"[BOXES]\r\nBox1=Жhull,1,2,3,4,5\r\n", ByteOrder::kBigEndian),
       "ERROR:57  Processing failed for TANK.DP\n"},
      {"no byte order mark",
       test::Utf16File(u"[BOXES]\r\nBox1=hull,1,2,3,4,5,6\r\n",
                       ByteOrder::kLittleEndian, u"\n", false),
       "ERROR:2  Processing failed for TANK.DP\n"},
      {"a byte order mark alone", "\xFF\xFE", "ERROR:2  Processing failed for TANK.DP\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    dir.Write("TANK.DP", c.contents);
    const test::ProgramRun run = Program().Run({"-nologo", "TANK.DP"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(c.error), std::string::npos) << run.out;
    EXPECT_EQ(dir.Read("TANK.DP"), c.contents);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"TANK.DP"});
  }
}

}  // namespace
}  // namespace vx
