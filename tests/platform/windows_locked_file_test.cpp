// Profiles that another program holds open: a replacement fails without
// leaving anything of it behind, a guard for an update is refused, and
// while a guard is held no other program may write the file.
#include "platform/platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

// Opens FOO.DP as an editor would: others may read, nobody may delete or
// rename it.
HANDLE OpenAsEditor() {
  return ::CreateFileA("FOO.DP", GENERIC_READ, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ReplaceFileContents, TargetHeldOpenByAnotherProgramStaysWhole) {
  vx::test::ScratchDir dir;
  dir.Write("work.tmp", "new contents");
  dir.Write("FOO.DP", "old contents");
  const HANDLE held = OpenAsEditor();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  vx::plat::SetLastError(0);
  const int result = vx::plat::ReplaceFileContents("work.tmp", "FOO.DP");
  const vx::plat::DWORD error = vx::plat::GetLastError();
  ::CloseHandle(held);

  EXPECT_EQ(result, 0);
  EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED)
      << error;
  EXPECT_EQ(dir.Read("FOO.DP"), "old contents");
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"FOO.DP", "work.tmp"}));
}

TEST(FileGuard, AFileThatCannotBeReplacedIsRefusedForAnUpdate) {
  vx::test::ScratchDir dir;
  dir.Write("FOO.DP", "old contents");
  const HANDLE held = OpenAsEditor();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  vx::plat::FileGuard guard = vx::plat::GUARD_NONE;
  vx::plat::SetLastError(0);
  const int for_update =
      vx::plat::TakeFileGuard("FOO.DP", vx::plat::GUARD_FOR_UPDATE, &guard);
  const vx::plat::DWORD error = vx::plat::GetLastError();
  // Looking at it is still possible.
  vx::plat::FileGuard look = vx::plat::GUARD_NONE;
  const int for_looking = vx::plat::TakeFileGuard("FOO.DP", 0, &look);
  vx::plat::ReleaseFileGuard(look);
  ::CloseHandle(held);

  EXPECT_EQ(for_update, 0);
  EXPECT_EQ(error, static_cast<vx::plat::DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(guard, vx::plat::GUARD_NONE);
  EXPECT_EQ(for_looking, 1);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"FOO.DP"}));
}

TEST(FileGuard, KeepsOtherWritersOut) {
  vx::test::ScratchDir dir;
  dir.Write("FOO.DP", "old contents");
  vx::plat::FileGuard guard = vx::plat::GUARD_NONE;
  ASSERT_EQ(vx::plat::TakeFileGuard("FOO.DP", vx::plat::GUARD_FOR_UPDATE, &guard), 1);
  const HANDLE writer = ::CreateFileA(
      "FOO.DP", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = ::GetLastError();
  if (writer != INVALID_HANDLE_VALUE) ::CloseHandle(writer);
  vx::plat::ReleaseFileGuard(guard);

  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(dir.Read("FOO.DP"), "old contents");
}

}  // namespace
