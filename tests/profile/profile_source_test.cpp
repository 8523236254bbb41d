/*
 * Tests the source that holds a profile's raw bytes and its detected encoding, and the section
 * reader that runs over it. A UTF-16 file with a byte order mark gets a narrow text of one
 * character per code unit, and the same line syntax as byte files runs on that text. Spans in that
 * text map back to byte offsets and code units, and new text is encoded in the file's own byte
 * order. A byte file's text is its bytes. The reader's entries are checked against recorded system
 * answers for UTF-16 and against the byte-file reading of the same text.
 */
#include "profile/profile_source.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "profile/profile_file.h"
#include "profile/utf16_reader_cases.h"
#include "support/utf16_file.h"

namespace vx {
namespace {

using namespace std::string_literals;
using test::ByteOrder;

// Only the two-byte mark makes UTF-16, even with nothing after it. A single mark byte, the UTF-8
// mark, unmarked UTF-16 text and an empty string all stay bytes.
TEST(ProfileSourceTest, AUtf16ByteOrderMarkMakesAUtf16File) {
  const struct {
    std::string bytes;
    ProfileEncoding encoding;
  } cases[] = {
      {"\xFF\xFE[\0", ProfileEncoding::kUtf16Le},
      {"\xFE\xFF\0[", ProfileEncoding::kUtf16Be},
      {"\xFF\xFE", ProfileEncoding::kUtf16Le},
      {"\xFF", ProfileEncoding::kBytes},
      {"\xFE", ProfileEncoding::kBytes},
      {"\xEF\xBB\xBF[BOXES]", ProfileEncoding::kBytes},
      {std::string("[\0B\0", 4), ProfileEncoding::kBytes},
      {"", ProfileEncoding::kBytes},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectProfileEncoding(c.bytes), c.encoding) << c.bytes;
  }
}

// One byte per code unit: ASCII as itself, every other unit (a byte of
// 0x0A or 0x0D within it too) as the placeholder; a last odd byte is no
// unit.
TEST(ProfileSourceTest, TheNarrowViewHasOneCharacterPerCodeUnit) {
  // Thirteen code units. 0x0A0D and 0x0D0A hold a line-end byte yet become placeholders, and the
  // surrogate pair becomes two of them. 0x7F and NUL stay as themselves, while 0x80 becomes the
  // same placeholder byte as Ж.
  const std::u16string text = u"[Ж]\r\n\x0A0D\x0D0A=\U0001F600\x7F\x80\0"s;
  for (const ByteOrder order : {ByteOrder::kLittleEndian, ByteOrder::kBigEndian}) {
    // The extra odd byte is no code unit. With 13 units, the text ends at byte 2 + 26 = 28, while
    // the file holds 29 bytes.
    const std::string bytes = test::Utf16File(text, order) + "z";
    const ProfileSource source(bytes, DetectProfileEncoding(bytes));
    EXPECT_TRUE(source.IsUtf16());
    EXPECT_EQ(source.text(), "[\x80]\r\n\x80\x80=\x80\x80\x7F\x80\0"s);
    EXPECT_EQ(source.bytes(), bytes);
    EXPECT_EQ(source.ByteOffset(0), 2u);
    EXPECT_EQ(source.ByteOffset(source.text().size()), bytes.size() - 1);
    std::u16string units;
    // Spans index the narrow text. {1, 2} is the one unit of Ж, and {8, 10} gives back both halves
    // of the surrogate pair that text() only shows as placeholders.
    source.CodeUnits({1, 2}, &units);
    EXPECT_EQ(units, u"Ж");
    source.CodeUnits({8, 10}, &units);
    EXPECT_EQ(units, u"\U0001F600");
    // The encoding is appended after what out already holds, in the file's byte order and without
    // a mark.
    std::string out = "x";
    source.AppendEncoded("a,1", &out);
    EXPECT_EQ(out, "x" + test::Utf16File(u"a,1", order, u"\n", false));
  }
}

// The encoding is given, so neither the UTF-8 mark nor the trailing FF FE changes it. text()
// points into the same bytes, offsets equal indices, and appended text goes in byte for byte.
TEST(ProfileSourceTest, AByteFileIsItsOwnText) {
  const std::string bytes = "\xEF\xBB\xBF[BOXES]\r\n\xFF\xFE";
  const ProfileSource source(bytes, ProfileEncoding::kBytes);
  EXPECT_FALSE(source.IsUtf16());
  EXPECT_EQ(source.text().data(), bytes.data());
  EXPECT_EQ(source.text(), bytes);
  EXPECT_EQ(source.ByteOffset(5), 5u);
  std::string out = "x";
  source.AppendEncoded("\xE9,1", &out);
  EXPECT_EQ(out, "x\xE9,1");
}

// Gives a span as UTF-16 units in either encoding so both compare alike. Each byte goes through
// unsigned char first, so 0xE9 becomes U+00E9 rather than a sign-extended unit.
std::u16string UnitsAt(const ProfileSource& source, ProfileSpan span) {
  std::u16string units;
  if (source.IsUtf16()) {
    source.CodeUnits(span, &units);
  } else {
    for (const char c : ProfileText(source.text(), span)) {
      units += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
  }
  return units;
}

// The BOXES entries as the walk over the section reads them.
std::optional<test::ReadEntries> ReaderEntries(const std::string& bytes) {
  const ProfileSource source(bytes, DetectProfileEncoding(bytes));
  std::size_t at = FindProfileSection(source.text(), "BOXES");
  // No value means no section, which is kept apart from a section with no entries (an empty list).
  if (at == std::string_view::npos) return std::nullopt;
  test::ReadEntries entries;
  ProfileLine entry;
  while (NextSectionEntry(source.text(), &at, &entry)) {
    entries.push_back({UnitsAt(source, entry.name), UnitsAt(source, entry.value)});
  }
  return entries;
}

// "no section" differs from the empty string that an empty section gives, so the two cannot
// compare equal.
std::string Shown(const std::optional<test::ReadEntries>& entries) {
  if (!entries) return "no section";
  std::string shown;
  for (const test::ReadEntry& entry : *entries) {
    shown += test::ShownUnits(entry.key) + " = " + test::ShownUnits(entry.value) + "; ";
  }
  return shown;
}

// The reader reads a UTF-16 profile as the system's profile functions read
// it (utf16_reader_cases.h), but where it departs from them on purpose.
TEST(ProfileSourceTest, TheReaderReadsUtf16AsTheSystemDoes) {
  const struct {
    ByteOrder order;
    std::u16string line_end;
  } variants[] = {
      {ByteOrder::kLittleEndian, u"\r\n"}, {ByteOrder::kLittleEndian, u"\n"},
      {ByteOrder::kLittleEndian, u"\r"},   {ByteOrder::kBigEndian, u"\r\n"},
      {ByteOrder::kBigEndian, u"\n"},      {ByteOrder::kBigEndian, u"\r"},
  };
  for (const test::Utf16ReaderCase& c : test::Utf16ReaderCases()) {
    // Where a case departs from the system on purpose, the reader's own answer is the expectation
    // for every variant.
    const std::optional<test::ReadEntries>& expected =
        c.departure != nullptr ? c.reader : c.system;
    for (const auto& v : variants) {
      SCOPED_TRACE(std::string(c.what) + ", " + test::ShownUnits(v.line_end) +
                   (v.order == ByteOrder::kBigEndian ? ", big-endian" : ""));
      const std::optional<test::ReadEntries> read =
          ReaderEntries(test::Utf16File(c.text, v.order, v.line_end, c.mark));
      EXPECT_EQ(Shown(read), Shown(expected));
    }
  }
}

// A byte file that holds what a UTF-16 one holds, but for the characters
// outside ASCII, reads the same: the syntax is one.
TEST(ProfileSourceTest, TheLineSyntaxIsTheSameAsForByteFiles) {
  const std::u16string text =
      u"; c\n[BOXES] tail\n  K1 \t= \t \"v 1 \" \nNoEquals\n=x\nK2='y'\n[Next]\nK3=z";
  std::string bytes;
  for (const char16_t unit : text) bytes += static_cast<char>(unit);
  // Each '\n' in the byte file gets the same line end as the UTF-16 file, so the two sides differ
  // only in encoding.
  for (const std::u16string line_end : {u"\r\n", u"\n", u"\r"}) {
    std::string ends;
    for (const char c : bytes) {
      if (c != '\n') {
        ends += c;
      } else {
        for (const char16_t unit : line_end) ends += static_cast<char>(unit);
      }
    }
    EXPECT_EQ(Shown(ReaderEntries(test::Utf16File(text, ByteOrder::kBigEndian, line_end))),
              Shown(ReaderEntries(ends)));
  }
}

}  // namespace
}  // namespace vx
