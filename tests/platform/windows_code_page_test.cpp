// Names and arguments that the ANSI code page cannot represent: the Windows
// layer must say so instead of handing on a text whose lost characters
// became '?' (a wildcard) or a look-alike (another name).
//
// The cases are written for code page 1252, the ANSI code page of an
// English system, which cmake/wine-run gives every run under Wine.
#include "platform/platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/windows/ansi_text.h"
#include "platform/windows/command_line.h"
#include "support/scratch_dir.h"

namespace vx::plat {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::GetACP(), 1252u)
        << "these cases are written for the ANSI code page 1252";
  }
};

struct ArgumentCase {
  const wchar_t* typed;
  const char* text;
  bool unrepresentable;
};

TEST_F(CodePageTest, ArgumentsThatLostCharactersAreMarked) {
  const ArgumentCase cases[] = {
      {L"X.DP", "X.DP", false},
      {L"caf\u00e9.DP", "caf\xe9.DP", false},  // é is in the page
      {L"\u0416.DP", "?.DP", true},            // Cyrillic Zhe
      {L"\"\u0416 *.DP\"", "? *.DP", true},
      // ā and a full-width quote have look-alikes in the page (a and ");
      // they are lost all the same, and the quote never groups.
      {L"\u0101.DP", "?.DP", true},
      {L"\uff02*.DP\uff02", "?*.DP?", true},
      // Half of a surrogate pair is in no code page at all.
      {L"\xd800.DP", "?.DP", true},
  };
  std::wstring line = L"vextor.exe";
  for (const ArgumentCase& c : cases) line += std::wstring(L" ") + c.typed;

  const std::vector<Argument> args = CommandArguments(line.c_str());
  ASSERT_EQ(args.size(), std::size(cases) + 1);
  EXPECT_EQ(args[0].text, "vextor.exe");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ArgumentCase& c = cases[i];
    const Argument& got = args[i + 1];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.unrepresentable, c.unrepresentable);
  }
}

// An entry is reached through its long name or not at all: a short name
// would give its companion a name that is not the companion's.
TEST_F(CodePageTest, EntryIsReachedThroughItsLongNameOrMarked) {
  struct EntryCase {
    const wchar_t* long_name;
    std::size_t size;
    const char* name;
    bool usable;
  };
  const EntryCase cases[] = {
      {L"X.DP", MAX_NAME, "X.DP", true},
      {L"caf\u00e9 menu.DP", MAX_NAME, "caf\xe9 menu.DP", true},
      {L"\u0416.DP", MAX_NAME, "?.DP", false},
      {L"\u0416 long.DP", MAX_NAME, "? long.DP", false},
      {L"a-long-name.DP", 12, "a-long-name", false},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    char out[MAX_NAME];
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(EntryNameToAnsi(c.long_name, out, c.size), c.usable);
    EXPECT_STREQ(out, c.name);
  }
}

std::vector<FindData> SearchAll(const char* pattern) {
  std::vector<FindData> entries;
  FindData entry;
  const FindHandle search = FindFirstFileA(pattern, &entry);
  if (search == FIND_INVALID) return entries;
  do {
    entries.push_back(entry);
  } while (FindNextFileA(search, &entry) != 0);
  FindClose(search);
  return entries;
}

void WriteWide(const wchar_t* name, const std::string& contents) {
  std::ofstream file(std::filesystem::path(name), std::ios::binary);
  file << contents;
}

// An entry whose long name the code page lacks is marked, also where the
// volume keeps a short name for it (under Wine it does): its name never
// reaches another file, nor the file itself under another name.
TEST_F(CodePageTest, SearchNeverReportsALossyNameAsUsable) {
  test::ScratchDir dir;
  WriteWide(L"\u0416.DP", "zhe");
  dir.Write("X.DP", "x");
  int seen = 0;
  for (const FindData& entry : SearchAll("*.DP")) {
    const std::string name = entry.cFileName;
    SCOPED_TRACE(name);
    if (name == "X.DP") continue;
    ++seen;
    EXPECT_TRUE(entry.unrepresentable);
    EXPECT_EQ(name, "?.DP");
  }
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace vx::plat
