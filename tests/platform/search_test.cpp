/*
 * Tests the platform layer's file search calls against a fixture directory with mixed-case names
 * and one subdirectory. The Search helper runs one whole search from FindFirstFileA through
 * FindNextFileA to FindClose. It checks that the search ended with ERROR_NO_MORE_FILES and that
 * the handle closed, then sorts the names so the order of enumeration is never part of a result.
 * The tests cover wildcard matching without regard to case (also in the directory part, with
 * either separator), reported attributes, failure codes, and calls past the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace vx::plat {
namespace {

// Every name a search reports, sorted; the last error after a failed start
// is kept in `error`.
std::vector<std::string> Search(const std::string& pattern, DWORD* error = nullptr) {
  std::vector<std::string> names;
  FindData data{};
  // Clearing the code first keeps a stale value from passing for the code of a failed start.
  SetLastError(0);
  FindHandle search = FindFirstFileA(pattern.c_str(), &data);
  if (search == FIND_INVALID) {
    if (error != nullptr) *error = GetLastError();
    return names;
  }
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileA(search, &data));
  // The loop only stops when FindNextFileA returns zero, so this code tells an exhausted search
  // from one that failed halfway.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindClose(search), 1);
  // std::sort compares bytes, so capitals come first: "Alpha.DP", "README" and "Sub" sort before
  // "a.b.c", as the expected lists are written.
  std::sort(names.begin(), names.end());
  return names;
}

using Names = std::vector<std::string>;

class SearchTest : public testing::Test {
 protected:
  void SetUp() override {
    // The names differ in case and in extension, and "a.b.c" has two dots, so matching is tested
    // on more than the last dot.
    for (const char* name : {"Alpha.DP", "beta.dp", "gamma.CDP", "README", "a.b.c"}) {
      dir_.Write(name, "x");
    }
    std::filesystem::create_directory(dir_.path() / "Sub");
    dir_.Write("Sub/Inner.dp", "y");
  }
  test::ScratchDir dir_;
};

TEST_F(SearchTest, WildcardsMatchWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    Names expected;
  };
  const Case cases[] = {
      {"*.dp", {"Alpha.DP", "beta.dp"}},
      {"*.DP", {"Alpha.DP", "beta.dp"}},
      {"ALPHA.dp", {"Alpha.DP"}},
      {"?eta.dp", {"beta.dp"}},
      {"??eta.dp", {}},
      {"*a*", {"Alpha.DP", "README", "a.b.c", "beta.dp", "gamma.CDP"}},
      {"*.*", {".", "..", "Alpha.DP", "README", "Sub", "a.b.c", "beta.dp", "gamma.CDP"}},
      {"*", {".", "..", "Alpha.DP", "README", "Sub", "a.b.c", "beta.dp", "gamma.CDP"}},
      {"read*.*", {"README"}},
      {"*.c", {"a.b.c"}},
      {"*DP", {"Alpha.DP", "beta.dp", "gamma.CDP"}},
      {"sub", {"Sub"}},
      // The directory part is found without regard to case too.
      {"Sub/*.DP", {"Inner.dp"}},
      {"SUB/*.DP", {"Inner.dp"}},
      {"sub\\inner.?p", {"Inner.dp"}},
      {"Sub\\inner.?p", {"Inner.dp"}},
      {".\\Sub/*", {".", "..", "Inner.dp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    DWORD error = 0;
    EXPECT_EQ(Search(c.pattern, &error), c.expected);
    // The directory exists in every case, so a search with no match must fail with file not found,
    // not path not found.
    if (c.expected.empty()) {
      EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    }
  }
}

TEST_F(SearchTest, ReportsAttributesOfEachEntry) {
  FindData data{};
  // "SUB" reaches the directory "Sub" through a name in another case.
  FindHandle search = FindFirstFileA("SUB", &data);
  ASSERT_NE(search, FIND_INVALID);
  EXPECT_NE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(search);
  search = FindFirstFileA("alpha.dp", &data);
  ASSERT_NE(search, FIND_INVALID);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // A search must report the same attributes as a direct query of the same file.
  EXPECT_EQ(data.dwFileAttributes, GetFileAttributesA("Alpha.DP"));
  FindClose(search);
}

TEST_F(SearchTest, FailuresSayWhatIsMissing) {
  struct Case {
    const char* pattern;
    DWORD code;
  };
  // A missing name in an existing directory gives file not found, and a missing directory gives
  // path not found, with either separator.
  const Case cases[] = {
      {"missing.dp", ERROR_FILE_NOT_FOUND},
      {"*.xyz", ERROR_FILE_NOT_FOUND},
      {"nodir/alpha.dp", ERROR_PATH_NOT_FOUND},
      {"nodir\\*", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    FindData data{};
    SetLastError(0);
    EXPECT_EQ(FindFirstFileA(c.pattern, &data), FIND_INVALID);
    EXPECT_EQ(GetLastError(), c.code);
  }
}

TEST_F(SearchTest, NextAfterTheEndKeepsSayingNoMoreFiles) {
  FindData data{};
  FindHandle search = FindFirstFileA("beta.DP", &data);
  ASSERT_NE(search, FIND_INVALID);
  EXPECT_STREQ(data.cFileName, "beta.dp");
  // Two calls past the end both fail the same way, so the end holds and the handle still closes
  // afterwards.
  for (int i = 0; i < 2; ++i) {
    SetLastError(0);
    EXPECT_EQ(FindNextFileA(search, &data), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  }
  EXPECT_EQ(FindClose(search), 1);
}

}  // namespace
}  // namespace vx::plat
