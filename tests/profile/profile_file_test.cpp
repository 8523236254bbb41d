#include "profile/profile_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "profile/profile_model.h"
#include "support/scratch_dir.h"
#include "support/utf16_file.h"

namespace vx {
namespace {

using test::GetProfileKeys;
using test::GetProfileValue;
using test::LoadProfile;
using test::ParseProfile;
using test::Profile;
using test::RenderProfile;
using test::SaveProfile;
using test::SetProfileValue;
using Keys = std::vector<std::string>;

std::string FoldCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Every awkward corner of the line syntax in one file: a byte order mark,
// an entry before any section, comments, padding, quotes, duplicate keys in
// two spellings, an empty key, CRLF, LF and lone CR line ends, a '[' line
// without ']', headers with trailing text, a second section of a name
// already read, and a last line without a line end.
const std::string kAwkward =
    "\xEF\xBB\xBF"
    "Orphan=before any section\r\n"
    "; Box9 = commented out\r\n"
    "\r\n"
    "[boxes]\r\n"
    "  Box1 \t=  head,1,2,3,4,5,6  \r\n"
    "box1=\"quoted, inside ,1\"\r\n"
    "=5\r\n"
    "#hash=kept\r\n"
    "Empty=\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "Lone=\"\r\n"
    "Tail=1 ;not a comment\r"
    "Eq==a=b\r"
    "[unclosed\n"
    "[unclosed=key\n"
    "NoEquals\n"
    "\t\v\f \n"
    "[Other]  trailing text\n"
    "Box1=other section\n"
    "[ BOXES ]\n"
    "Late=not merged\n"
    "[ x]y ] ignored\n"
    "K=v\n"
    "[Last]\n"
    "End=no line end";

TEST(ProfileReaderTest, KeysOfASection) {
  const Profile profile = ParseProfile(kAwkward);
  EXPECT_EQ(GetProfileKeys(profile, "BOXES", "ERROR:2"),
            (Keys{"Box1", "box1", "#hash", "Empty", "Single", "Mixed", "Lone",
                  "Tail", "Eq", "[unclosed"}));
  EXPECT_EQ(GetProfileKeys(profile, "x]y", "ERROR:2"), Keys{"K"});
  EXPECT_EQ(GetProfileKeys(profile, "OTHER", "ERROR:2"), Keys{"Box1"});
  EXPECT_EQ(GetProfileKeys(profile, "last", "ERROR:2"), Keys{"End"});
  EXPECT_EQ(GetProfileKeys(profile, "Missing", "ERROR:2"), Keys{"ERROR:2"});
  EXPECT_EQ(GetProfileKeys(profile, "", "ERROR:2"), Keys{"ERROR:2"});
}

TEST(ProfileReaderTest, ValuesOfASection) {
  const Profile profile = ParseProfile(kAwkward);
  const struct {
    const char* section;
    const char* key;
    std::size_t occurrence;
    const char* value;
  } cases[] = {
      {"BOXES", "Box1", 0, "head,1,2,3,4,5,6"},
      {"boxes", "BOX1", 1, "quoted, inside ,1"},
      {"BOXES", "box1", 2, "ERROR:2"},
      {"BOXES", "#hash", 0, "kept"},
      {"BOXES", "empty", 0, ""},
      {"BOXES", "Single", 0, "x"},
      {"BOXES", "Mixed", 0, "\"x'"},
      {"BOXES", "Lone", 0, "\""},
      {"BOXES", "Tail", 0, "1 ;not a comment"},
      {"BOXES", "Eq", 0, "=a=b"},
      {"BOXES", "[unclosed", 0, "key"},
      {"BOXES", "Late", 0, "ERROR:2"},    // later sections are not merged
      {"BOXES", "Orphan", 0, "ERROR:2"},  // before any section
      {"BOXES", "Box9", 0, "ERROR:2"},
      {"BOXES", "", 0, "ERROR:2"},
      {"Other", "box1", 0, "other section"},
      {"Last", "End", 0, "no line end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetProfileValue(profile, c.section, c.key, c.occurrence,
                              "ERROR:2"),
              c.value)
        << c.section << "/" << c.key << "#" << c.occurrence;
  }
}

TEST(ProfileReaderTest, AnEmptySectionIsNotAMissingOne) {
  EXPECT_EQ(GetProfileKeys(ParseProfile("[BOXES]\n[Next]\nA=1\n"), "BOXES", "E"),
            Keys{});
  EXPECT_EQ(GetProfileKeys(ParseProfile("[BOXES]"), "BOXES", "E"), Keys{});
  EXPECT_EQ(GetProfileKeys(ParseProfile(""), "BOXES", "E"), Keys{"E"});
}

TEST(ProfileReaderTest, AMissingFileLoadsEmpty) {
  test::ScratchDir dir;
  Profile profile;
  ASSERT_EQ(LoadProfile("absent.DP", &profile), 1);
  EXPECT_EQ(GetProfileKeys(profile, "BOXES", "ERROR:2"), Keys{"ERROR:2"});
}

// The walk over one section, which the scaler uses, sees the entries that
// the parsed profile holds, in the same order, and ends at the next header.
TEST(ProfileReaderTest, ASectionWalkSeesWhatTheParsedProfileHolds) {
  const Profile profile = ParseProfile(kAwkward);
  for (const char* section : {"BOXES", "boxes", "Other", "x]y", "LAST"}) {
    const Keys keys = GetProfileKeys(profile, section, "ERROR:2");
    std::size_t at = FindProfileSection(kAwkward, section);
    ASSERT_NE(at, std::string_view::npos) << section;
    ProfileLine entry;
    std::size_t count = 0;
    while (NextSectionEntry(kAwkward, &at, &entry)) {
      ASSERT_LT(count, keys.size()) << section;
      const std::string key(ProfileText(kAwkward, entry.name));
      EXPECT_EQ(key, keys[count]) << section;
      std::size_t occurrence = 0;
      for (std::size_t i = 0; i < count; ++i) {
        if (FoldCase(keys[i]) == FoldCase(key)) ++occurrence;
      }
      EXPECT_EQ(ProfileText(kAwkward, entry.value),
                GetProfileValue(profile, section, key, occurrence, "ERROR:2"))
          << section << "/" << key;
      ++count;
    }
    EXPECT_EQ(count, keys.size()) << section;
  }
  EXPECT_EQ(FindProfileSection(kAwkward, "Missing"), std::string_view::npos);
  EXPECT_EQ(FindProfileSection("\xEF\xBB\xBF[BOXES]", "BOXES"), 10u);
}

TEST(ProfileWriterTest, NothingChangedRendersTheSameBytes) {
  EXPECT_EQ(RenderProfile(ParseProfile(kAwkward)), kAwkward);
}

TEST(ProfileWriterTest, ChangesOnlyTheValueBytes) {
  Profile profile = ParseProfile(kAwkward);
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "box1", 0, "A,1.00"), 1);
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "BOX1", 1, "B"), 1);
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "empty", 0, "filled"), 1);
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "Single", 0, ""), 1);
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "Tail", 0, "T"), 1);
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "[unclosed", 0, "U"), 1);
  ASSERT_EQ(SetProfileValue(&profile, "Last", "End", 0, "still none"), 1);
  EXPECT_EQ(GetProfileValue(profile, "BOXES", "Box1", 1, "ERROR:2"), "B");

  const std::string expected =
      "\xEF\xBB\xBF"
      "Orphan=before any section\r\n"
      "; Box9 = commented out\r\n"
      "\r\n"
      "[boxes]\r\n"
      "  Box1 \t=  A,1.00  \r\n"
      "box1=\"B\"\r\n"
      "=5\r\n"
      "#hash=kept\r\n"
      "Empty=filled\r\n"
      "Single=''\r\n"
      "Mixed=\"x'\r\n"
      "Lone=\"\r\n"
      "Tail=T\r"
      "Eq==a=b\r"
      "[unclosed\n"
      "[unclosed=U\n"
      "NoEquals\n"
      "\t\v\f \n"
      "[Other]  trailing text\n"
      "Box1=other section\n"
      "[ BOXES ]\n"
      "Late=not merged\n"
      "[ x]y ] ignored\n"
      "K=v\n"
      "[Last]\n"
      "End=still none";
  EXPECT_EQ(RenderProfile(profile), expected);
}

// Whatever is set reads back as set: a bare value that the reader would
// trim or unquote is written within double quotes; inside quotes the value
// already had, every byte reads back as it is.
TEST(ProfileWriterTest, AValueReadsBackAsItWasSet) {
  const struct {
    const char* line;  // the entry as it stands in the file
    const char* value;
    const char* written;
  } cases[] = {
      {"n=, ,1,2", " ,2.00", "n=\" ,2.00\""},
      {"n=a", "\tb", "n=\"\tb\""},
      {"n=a", "b\v", "n=\"b\v\""},
      {"n=a", "\f", "n=\"\f\""},
      {"n=a", "\"b\"", "n=\"\"b\"\""},
      {"n=a", "'b'", "n=\"'b'\""},
      {"n=a", "\"b'", "n=\"b'"},
      {"n=a", "b c", "n=b c"},
      {"n=a", "\"", "n=\""},
      {"n=a", "", "n="},
      {"n = \"a\" ", " b ", "n = \" b \" "},
      {"n='a'", "\"b\"", "n='\"b\"'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Profile profile = ParseProfile(std::string("[BOXES]\n") + c.line + "\n");
    ASSERT_EQ(SetProfileValue(&profile, "BOXES", "n", 0, c.value), 1);
    const std::string rendered = RenderProfile(profile);
    EXPECT_EQ(rendered, std::string("[BOXES]\n") + c.written + "\n");
    EXPECT_EQ(GetProfileValue(ParseProfile(rendered), "BOXES", "n", 0, "?"),
              c.value);
  }
}

TEST(ProfileWriterTest, RefusesAnEntryThatIsNotThere) {
  Profile profile = ParseProfile(kAwkward);
  plat::SetLastError(0);
  EXPECT_EQ(SetProfileValue(&profile, "BOXES", "Box1", 2, "x"), 0);
  EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetProfileValue(&profile, "BOXES", "Late", 0, "x"), 0);
  EXPECT_EQ(RenderProfile(profile), kAwkward);
}

// Values that no writing could make read back: a ']' would turn an entry
// whose key begins with '[' into a section header (and the entries after it
// into another section's), a line break would end the entry early.
TEST(ProfileWriterTest, RefusesAValueThatWouldNotReadBack) {
  Profile profile = ParseProfile(kAwkward);
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"[unclosed", "x]"},
      {"[unclosed", "]"},
      {"Box1", "a\nb=1"},
      {"Box1", "a\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    plat::SetLastError(0);
    EXPECT_EQ(SetProfileValue(&profile, "BOXES", c.key, 0, c.value), 0);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(RenderProfile(profile), kAwkward);
  // A ']' is an ordinary character in any other entry.
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "Box1", 0, "x]"), 1);
  EXPECT_EQ(GetProfileValue(ParseProfile(RenderProfile(profile)), "BOXES", "Box1",
                            0, "?"),
            "x]");
}

// In a UTF-16 file the kept text is written as the file holds it, the new
// text and any quotes added in the file's encoding, and every other byte as
// it was: the byte order mark, the line ends, a last odd byte.
TEST(ProfileWriterTest, RewritesAUtf16FileInItsOwnEncoding) {
  const std::u16string before =
      u"; Ж\r\n[BOXES]\r\nA = Жx,1 \r\nB=, ,1\nC=' Ж,1'\r\nD=Њ\r\n";
  const std::u16string after =
      u"; Ж\r\n[BOXES]\r\nA = Жx,2.00 \r\nB=\" ,2.00\"\nC=' Ж,2'\r\nD=Њ\r\n";
  for (const auto order : {test::ByteOrder::kLittleEndian, test::ByteOrder::kBigEndian}) {
    const std::string bytes = test::Utf16File(before, order) + "\x01";
    const ProfileSource source(bytes, DetectProfileEncoding(bytes));
    std::size_t at = FindProfileSection(source.text(), "BOXES");
    ProfileRewriter rewriter(source);
    // Which characters of each value are kept (from where, how many), and
    // the new text after them.
    const struct {
      std::size_t from, count;
      const char* added;
    } changes[] = {{0, 2, ",2.00"}, {1, 1, ",2.00"}, {0, 2, ",2"}};
    ProfileLine entry;
    for (const auto& change : changes) {
      ASSERT_TRUE(NextSectionEntry(source.text(), &at, &entry));
      const std::size_t from = entry.value.begin + change.from;
      rewriter.ReplaceValue(entry, {from, from + change.count}, change.added);
    }
    EXPECT_EQ(rewriter.Finish(), test::Utf16File(after, order) + "\x01");
  }
}

TEST(ProfileWriterTest, SavesTheEditedBytes) {
  test::ScratchDir dir;
  dir.Write("w.DP", "[BOXES]\r\nBox1 = a,1\r\nBox2=b,2");
  Profile profile;
  ASSERT_EQ(LoadProfile("w.DP", &profile), 1);
  ASSERT_EQ(SetProfileValue(&profile, "BOXES", "Box2", 0, "b,4.00"), 1);
  ASSERT_EQ(SaveProfile("w.DP", profile), 1);
  EXPECT_EQ(dir.Read("w.DP"), "[BOXES]\r\nBox1 = a,1\r\nBox2=b,4.00");
}

}  // namespace
}  // namespace vx
