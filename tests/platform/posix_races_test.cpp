// Someone who may rename entries of a folder swaps a name between two
// system calls of one operation. Whatever an operation reads of a file and
// whatever it then does must concern one file: the operations are driven
// through a table of system calls that performs the swap at the moment that
// matters, and nothing may reach the file the swap put in the way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_system_calls.h"
#include "support/scratch_dir.h"
#include "support/system_call_os.h"

namespace vx::plat {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(lstat(name.c_str(), &info), 0) << name;
  return info.st_mode & 07777;
}

void WriteFile(const std::string& name, const std::string& contents) {
  std::ofstream(name, std::ios::binary | std::ios::trunc) << contents;
}

// Calls the real system, and runs `swap` once, right after the first call
// that reads the status of the file named `watched` (directly by name, or
// through a descriptor opened on that name): the moment an operation
// decides what to do to the file.
class SwapAfterStatus : public posix::SystemCalls {
 public:
  SwapAfterStatus(std::string watched, std::function<void()> swap)
      : watched_(std::move(watched)), swap_(std::move(swap)) {}

  int openat(int directory, const char* name, int flags, mode_t mode) override {
    const int fd = SystemCalls::openat(directory, name, flags, mode);
    if (fd >= 0 && Watched(name)) opened_.insert(fd);
    return fd;
  }
  int fstat(int fd, struct stat* info) override {
    const int result = SystemCalls::fstat(fd, info);
    if (opened_.count(fd) != 0) SwapOnce();
    return result;
  }
  int fstatat(int directory, const char* name, struct stat* info,
              int flags) override {
    const int result = SystemCalls::fstatat(directory, name, info, flags);
    if ((flags & AT_SYMLINK_NOFOLLOW) == 0 && Watched(name)) SwapOnce();
    return result;
  }

 private:
  bool Watched(const char* name) const {
    return fs::path(name).filename() == watched_;
  }
  void SwapOnce() {
    if (swapped_) return;
    swapped_ = true;
    swap_();
  }

  std::string watched_;
  std::function<void()> swap_;
  std::set<int> opened_;
  bool swapped_ = false;
};

// Puts a symbolic link to `victim` where `name` was; the file itself goes
// to `moved`.
std::function<void()> LinkInPlaceOf(const std::string& name, const std::string& moved,
                                    const std::string& victim) {
  return [=] {
    ASSERT_EQ(std::rename(name.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), name.c_str()), 0);
  };
}

// The mode set is worked out from the file named, and given to that file.
TEST(NameSwapped, AttributesAreSetOnTheFileTheyWereWorkedOutFrom) {
  test::ScratchDir dir;
  dir.Write("file.dp", "x");
  dir.Write("victim", "v");
  chmod("file.dp", 0444);
  chmod("victim", 0444);
  SwapAfterStatus calls("file.dp", LinkInPlaceOf("file.dp", "moved.dp", "victim"));
  test::SystemCallOs<> os(&calls);

  ASSERT_EQ(os.SetFileAttributesA("file.dp", FILE_ATTRIBUTE_NORMAL), 1);

  EXPECT_EQ(ModeOf("victim"), 0444u);
  EXPECT_EQ(ModeOf("moved.dp"), 0644u);
}

// A copy onto an existing file writes the file it checked, never a
// read-only one that a link put in its place.
TEST(NameSwapped, ACopyWritesTheTargetItChecked) {
  test::ScratchDir dir;
  dir.Write("source.dp", "new");
  dir.Write("existing.dp", "old");
  dir.Write("victim", "victim");
  chmod("victim", 0444);
  SwapAfterStatus calls("existing.dp",
                        LinkInPlaceOf("existing.dp", "moved.dp", "victim"));
  test::SystemCallOs<> os(&calls);

  ASSERT_EQ(os.CopyFileA("source.dp", "existing.dp", 0), 1);

  EXPECT_EQ(dir.Read("victim"), "victim");
  EXPECT_EQ(ModeOf("victim"), 0444u);
  EXPECT_EQ(dir.Read("moved.dp"), "new");
}

// Calls the real system, but right after the first successful call of
// `when` runs `swap` once.
class SwapAfter : public posix::SystemCalls {
 public:
  enum class When { kMakingAFolder, kFlushing };
  SwapAfter(When when, std::function<void(int, const char*)> swap)
      : when_(when), swap_(std::move(swap)) {}

  int mkdirat(int directory, const char* name, mode_t mode) override {
    const int result = SystemCalls::mkdirat(directory, name, mode);
    if (result == 0 && when_ == When::kMakingAFolder) SwapOnce(directory, name);
    return result;
  }
  int fsync(int fd) override {
    const int result = SystemCalls::fsync(fd);
    if (result == 0 && when_ == When::kFlushing) SwapOnce(fd, nullptr);
    return result;
  }

 private:
  void SwapOnce(int directory, const char* name) {
    if (swapped_) return;
    swapped_ = true;
    swap_(directory, name);
  }

  When when_;
  std::function<void(int, const char*)> swap_;
  bool swapped_ = false;
};

// The folder in which a replacement is made ready is taken away between
// its making and its opening, and a folder someone else may write put under
// its name, in which they would swap the new file after its check: the
// replacement uses no folder but one of its own, and the target gets the new
// contents.
TEST(NameSwapped, TheReplacementIsMadeReadyInAFolderOfItsOwnOnly) {
  test::ScratchDir dir;
  dir.Write("profile.dp", "old");
  dir.Write("work.tmp", "new");
  std::string theirs;
  SwapAfter calls(SwapAfter::When::kMakingAFolder, [&](int directory, const char* name) {
    ASSERT_EQ(renameat(directory, name, directory, "ours.moved"), 0);
    ASSERT_EQ(mkdirat(directory, name, 0700), 0);
    ASSERT_EQ(fchmodat(directory, name, 0777, 0), 0);
    theirs = name;
  });
  test::SystemCallOs<> os(&calls);

  ASSERT_EQ(os.ReplaceFileContents("work.tmp", "profile.dp"), 1);

  EXPECT_EQ(dir.Read("profile.dp"), "new");
  ASSERT_FALSE(theirs.empty());
  std::error_code error;
  EXPECT_TRUE(fs::is_directory(dir.path() / theirs, error) &&
              fs::is_empty(dir.path() / theirs, error))
      << "their folder was used";
}

// The profile is renamed away and another file put under its name while
// its replacement is flushed: nothing is replaced, neither the guarded
// file nor the other one.
TEST(NameSwapped, AGuardedProfileIsReplacedOnlyWhileItsNameLeadsToIt) {
  test::ScratchDir dir;
  dir.Write("profile.dp", "old");
  dir.Write("work.tmp", "new");
  SwapAfter calls(SwapAfter::When::kFlushing, [](int, const char*) {
    ASSERT_EQ(std::rename("profile.dp", "moved.dp"), 0);
    WriteFile("profile.dp", "theirs");
  });
  test::SystemCallOs<> os(&calls);
  FileGuard guard = GUARD_NONE;
  ASSERT_EQ(os.TakeFileGuard("profile.dp", GUARD_FOR_UPDATE, &guard), 1);

  os.SetLastError(0);
  EXPECT_EQ(os.ReplaceFileContents("work.tmp", "profile.dp"), 0);
  EXPECT_EQ(os.GetLastError(), ERROR_FILE_INVALID);

  EXPECT_EQ(dir.Read("profile.dp"), "theirs");
  EXPECT_EQ(dir.Read("moved.dp"), "old");
  EXPECT_EQ(dir.List().size(), 3u) << "the replacement's folder is left";
  os.ReleaseFileGuard(guard);
}

}  // namespace
}  // namespace vx::plat
