// Files whose long names the ANSI code page cannot hold (Cyrillic under code
// page 1252) are reached by the program through their short 8.3 names. A
// replacement made through such a name must leave the new contents under
// the file's long name: put under the short name, they would take the
// profile's own name away, and a link to it would reach nothing.
#include "platform/platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/windows/ansi_text.h"
#include "platform/windows_file_link.h"
#include "support/scratch_dir.h"

namespace vx::plat {
namespace {

namespace fs = std::filesystem;
using WideNames = std::vector<std::wstring>;

// Cyrillic Zhe, in no form in code page 1252.
const wchar_t kZhe[] = L"\u0416";

void WriteWide(const fs::path& name, const std::string& contents) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(file) << "cannot write " << name;
  file << contents;
}

std::string ReadWide(const fs::path& name) {
  std::ifstream file(name, std::ios::binary);
  EXPECT_TRUE(file) << "cannot read " << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

WideNames ListWide(const fs::path& directory) {
  WideNames names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().wstring());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The name by which the program reaches `path`: its short form, in the ANSI
// code page; empty where the volume keeps no short names.
std::string ProgramName(const fs::path& path) {
  wchar_t short_path[MAX_PATH];
  const ::DWORD length =
      ::GetShortPathNameW(path.c_str(), short_path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return "";
  std::string name;
  return ToAnsi(short_path, &name) ? name : "";
}

// Whether another run could take the file `name` now; given free at once.
bool OthersCanTake(const std::string& name) {
  FileGuard other = GUARD_NONE;
  if (TakeFileGuard(name.c_str(), 0, &other) == 0) return false;
  ReleaseFileGuard(other);
  return true;
}

TEST(ShortNameReplacement, NewContentsStayUnderTheLongName) {
  const std::wstring zhe_file = std::wstring(kZhe) + L".DP";
  const std::wstring zhe_directory = std::wstring(kZhe) + L" data";
  const struct {
    const char* what;
    std::wstring directory;  // empty: the current one
    std::wstring file;
  } cases[] = {
      {"the file's name", L"", zhe_file},
      {"its directory's name", zhe_directory, L"FOO.DP"},
      {"both names", zhe_directory, zhe_file},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    if (!c.directory.empty()) fs::create_directory(c.directory);
    const fs::path profile = fs::path(c.directory) / c.file;
    WriteWide(profile, "old");
    dir.Write("work.tmp", "new");
    const std::string name = ProgramName(profile);
    if (name.empty()) GTEST_SKIP() << "the volume keeps no short names";

    FileGuard guard = GUARD_NONE;
    ASSERT_EQ(TakeFileGuard(name.c_str(), GUARD_FOR_UPDATE, &guard), 1);
    SetLastError(0);
    const int replaced = ReplaceFileContents("work.tmp", name.c_str());
    EXPECT_EQ(replaced, 1) << "error " << GetLastError();
    // The guard passed to the new file under the long name.
    EXPECT_FALSE(OthersCanTake(name));
    ReleaseFileGuard(guard);
    EXPECT_TRUE(OthersCanTake(name));

    EXPECT_EQ(ReadWide(profile), "new");
    if (c.directory.empty()) {
      EXPECT_EQ(ListWide("."), (WideNames{L"work.tmp", c.file}));
    } else {
      EXPECT_EQ(ListWide(c.directory), WideNames{c.file});
      EXPECT_EQ(ListWide("."), (WideNames{L"work.tmp", c.directory}));
    }
  }
}

TEST(ShortNameReplacement, ALinkToTheFileStillReachesIt) {
  test::ScratchDir dir;
  fs::create_directory("data");
  const fs::path profile = fs::path(L"data") / (std::wstring(kZhe) + L".DP");
  WriteWide(profile, "old");
  dir.Write("work.tmp", "new");
  const test::FileLink link("FOO.DP", "data/\xd0\x96.DP");
  ASSERT_EQ(link.error(), "");

  SetLastError(0);
  ASSERT_EQ(ReplaceFileContents("work.tmp", "FOO.DP"), 1)
      << "error " << GetLastError();
  EXPECT_EQ(ReadWide(profile), "new");
  EXPECT_EQ(ListWide("data"), WideNames{profile.filename().wstring()});
  EXPECT_EQ(ListWide("."), (WideNames{L"FOO.DP", L"data", L"work.tmp"}));
  // Still a link: what the file holds shows through it.
  WriteWide(profile, "changed");
  EXPECT_EQ(dir.Read("FOO.DP"), "changed");
}

}  // namespace
}  // namespace vx::plat
