// Guards on files, against either implementation of the platform layer.
// A second guard taken in the same process stands for another run: the
// guard belongs to the open file, not to the process. On POSIX, also a
// waiting run in a forked child.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace vx::plat {
namespace {

// Releases a guard at the end of a test, whatever became of it.
class Held {
 public:
  Held() = default;
  ~Held() { ReleaseFileGuard(guard); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  FileGuard guard = GUARD_NONE;
};

// Whether another run could take the file `name` now; it is given free
// again at once.
bool OthersCanTake(const char* name) {
  FileGuard other = GUARD_NONE;
  SetLastError(0);
  if (TakeFileGuard(name, 0, &other) == 0) {
    EXPECT_EQ(GetLastError(), ERROR_LOCK_VIOLATION);
    EXPECT_EQ(other, GUARD_NONE);
    return false;
  }
  EXPECT_EQ(ReleaseFileGuard(other), 1);
  return true;
}

TEST(FileGuard, OneHolderAtATime) {
  test::ScratchDir dir;
  dir.Write("FOO.DP", "profile");
  {
    Held held;
    ASSERT_EQ(TakeFileGuard("FOO.DP", GUARD_FOR_UPDATE, &held.guard), 1);
    EXPECT_NE(held.guard, GUARD_NONE);
    EXPECT_FALSE(OthersCanTake("FOO.DP"));
    EXPECT_FALSE(OthersCanTake("foo.dp"));  // the file, whatever its name
  }
  EXPECT_TRUE(OthersCanTake("FOO.DP"));
  EXPECT_EQ(dir.Read("FOO.DP"), "profile");
}

// What the update does with the file while it holds it must still work:
// the backup, the attributes, the work copy, the flushes, the replacement.
TEST(FileGuard, TheUpdatesOwnStepsWorkWhileHeld) {
  test::ScratchDir dir;
  dir.Write("FOO.DP", "old");
  dir.Write("WORK.TMP", "");
  Held held;
  ASSERT_EQ(TakeFileGuard("FOO.DP", GUARD_FOR_UPDATE, &held.guard), 1);

  EXPECT_EQ(CopyFileA("FOO.DP", "FOO.BAK", 1), 1);
  EXPECT_EQ(FlushFileToDisk("FOO.BAK"), 1);
  EXPECT_EQ(FlushDirectoryEntry("FOO.BAK"), 1);
  EXPECT_EQ(SetFileAttributesA("FOO.DP", FILE_ATTRIBUTE_READONLY), 1);
  EXPECT_EQ(SetFileAttributesA("FOO.DP", FILE_ATTRIBUTE_NORMAL), 1);
  EXPECT_EQ(CopyFileA("FOO.DP", "WORK.TMP", 0), 1);
  dir.Write("WORK.TMP", "new");
  EXPECT_EQ(ReplaceFileContents("WORK.TMP", "FOO.DP"), 1);

  EXPECT_EQ(dir.Read("FOO.DP"), "new");
  EXPECT_EQ(dir.Read("FOO.BAK"), "old");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"FOO.BAK", "FOO.DP", "WORK.TMP"}));
}

// The replacement puts a new file under the name; it is guarded from the
// start, so that no other run gets between the replacement and the end.
TEST(FileGuard, PassesToTheReplacement) {
  test::ScratchDir dir;
  dir.Write("FOO.DP", "old");
  dir.Write("WORK.TMP", "new");
  {
    Held held;
    ASSERT_EQ(TakeFileGuard("FOO.DP", GUARD_FOR_UPDATE, &held.guard), 1);
    ASSERT_EQ(ReplaceFileContents("WORK.TMP", "FOO.DP"), 1);
    EXPECT_FALSE(OthersCanTake("FOO.DP"));
  }
  EXPECT_TRUE(OthersCanTake("FOO.DP"));
  EXPECT_EQ(dir.Read("FOO.DP"), "new");
}

TEST(FileGuard, WhatCannotBeGuarded) {
  test::ScratchDir dir;
  dir.Write("FOO.DP", "x");
  const struct {
    const char* name;
    DWORD code;
  } cases[] = {
      {"MISSING.DP", ERROR_FILE_NOT_FOUND},
      {"nodir/FOO.DP", ERROR_PATH_NOT_FOUND},
      {".", ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileGuard guard = GUARD_NONE;
    SetLastError(0);
    EXPECT_EQ(TakeFileGuard(c.name, 0, &guard), 0);
    EXPECT_EQ(GetLastError(), c.code);
    EXPECT_EQ(guard, GUARD_NONE);
  }
  SetLastError(0);
  EXPECT_EQ(TakeFileGuard(nullptr, 0, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReleaseFileGuard(GUARD_NONE), 1);
}

TEST(FlushDirectoryEntry, FlushesAnExistingFilesEntry) {
  test::ScratchDir dir;
  dir.Write("FOO.DP", "x");
  EXPECT_EQ(FlushDirectoryEntry("FOO.DP"), 1);
  EXPECT_EQ(FlushDirectoryEntry("foo.dp"), 1);
  SetLastError(0);
  EXPECT_EQ(FlushDirectoryEntry("MISSING.DP"), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// A file replaced while another held it is taken anew: the guard is on
// the file under the name, never on the one that lost it.
TEST(FileGuard, TakesTheFileThatReplacedTheOneHeld) {
  test::ScratchDir dir;
  dir.Write("FOO.DP", "old");
  dir.Write("WORK.TMP", "new");
  Held held;
  ASSERT_EQ(TakeFileGuard("FOO.DP", GUARD_FOR_UPDATE, &held.guard), 1);
  ASSERT_EQ(ReplaceFileContents("WORK.TMP", "FOO.DP"), 1);
  EXPECT_FALSE(OthersCanTake("FOO.DP")) << "the guard stayed on the old file";
  ASSERT_EQ(ReleaseFileGuard(held.guard), 1);
  held.guard = GUARD_NONE;
  Held again;
  ASSERT_EQ(TakeFileGuard("FOO.DP", 0, &again.guard), 1);
  EXPECT_FALSE(OthersCanTake("FOO.DP"));
}

}  // namespace
}  // namespace vx::plat
