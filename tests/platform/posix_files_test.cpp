/*
 * Exercises the POSIX file layer through its Win32-style calls inside a scratch directory:
 * attribute words and mode bits, CopyFileA, ReplaceFileContents, whole-file reads and writes,
 * flushes, deletion, temporary names, error output, command arguments and Sleep. Each failure case
 * checks both the return value and the code left in the last error, and most then check that the
 * files on disk are unchanged. FileSizeLimit makes writes fail partway on a real file system, so
 * the copy and replace paths can be seen to leave no partial file. The flush test goes through a
 * SystemCallOs that records each system call it makes.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/recording_calls.h"
#include "support/scratch_dir.h"
#include "support/system_call_os.h"

namespace vx::plat {
namespace {

namespace fs = std::filesystem;

// Masks off the file-type bits so results compare with plain octal modes such as 0640.
unsigned ModeOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
  return info.st_mode & 07777;
}

void SetMode(const std::string& name, unsigned mode) {
  ASSERT_EQ(chmod(name.c_str(), mode), 0) << name;
}

// Makes every write past `bytes` into a file fail with EFBIG, so that a
// copy fails halfway through on a real file system.
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored first, because otherwise a write past the limit kills the process instead
  // of failing with EFBIG. Only the soft limit is lowered, so the destructor can raise it back.
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  // The SIGXFSZ disposition in force before, put back by the destructor.
  void (*old_handler_)(int);
};

TEST(Attributes, SavedWordRestoresTheMode) {
  test::ScratchDir dir;
  struct Case {
    unsigned mode;
    bool read_only;
    unsigned writable_mode;  // after setting FILE_ATTRIBUTE_NORMAL
  };
  // A file counts as read-only only when it has no write bit at all: 0464 has the group's and
  // reads as normal, and FILE_ATTRIBUTE_NORMAL leaves it as it is. Clearing read-only gives back
  // the owner's write bit, so 0444 becomes 0644, and setting the saved word again restores the
  // exact mode.
  const Case cases[] = {
      {0444, true, 0644}, {0400, true, 0600}, {0644, false, 0644},
      {0600, false, 0600}, {0464, false, 0464}, {0755, false, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode);
    dir.Write("file.dp", "x");
    SetMode("file.dp", c.mode);
    const DWORD saved = GetFileAttributesA("file.dp");
    EXPECT_EQ(saved, c.read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(SetFileAttributesA("file.dp", FILE_ATTRIBUTE_NORMAL), 1);
    EXPECT_EQ(ModeOf("file.dp"), c.writable_mode);
    EXPECT_EQ(GetFileAttributesA("file.dp"), FILE_ATTRIBUTE_NORMAL);
    ASSERT_EQ(SetFileAttributesA("file.dp", saved), 1);
    EXPECT_EQ(ModeOf("file.dp"), c.mode);
    // Resets the mode and removes the file, so the next case starts from a fresh one.
    SetMode("file.dp", 0644);
    fs::remove(dir.path() / "file.dp");
  }
}

TEST(Attributes, ReadOnlyTakesEveryWriteBitAway) {
  test::ScratchDir dir;
  dir.Write("file.dp", "x");
  SetMode("file.dp", 0766);
  // Read-only takes away all three write bits, turning 0766 into 0544. The archive bit is accepted
  // but not reported back, and a backslash path names the same file.
  ASSERT_EQ(SetFileAttributesA("file.dp", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE), 1);
  EXPECT_EQ(ModeOf("file.dp"), 0544u);
  EXPECT_EQ(GetFileAttributesA(".\\file.dp"), FILE_ATTRIBUTE_READONLY);
}

TEST(Attributes, DirectoriesAndFailures) {
  test::ScratchDir dir;
  dir.Write("file", "");
  fs::create_directory(dir.path() / "sub");
  EXPECT_EQ(GetFileAttributesA("sub"), FILE_ATTRIBUTE_DIRECTORY);
  struct Case {
    const char* name;
    DWORD code;
  };
  // A missing name gives the file code, and a path through a regular file gives the path code. The
  // getter and the setter must leave the same code.
  const Case cases[] = {{"missing", ERROR_FILE_NOT_FOUND},
                        {"file/below", ERROR_PATH_NOT_FOUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA(c.name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.code);
    SetLastError(0);
    EXPECT_EQ(SetFileAttributesA(c.name, FILE_ATTRIBUTE_NORMAL), 0);
    EXPECT_EQ(GetLastError(), c.code);
  }
}

TEST(CopyFilePosix, TargetGetsTheSourcePermissions) {
  test::ScratchDir dir;
  dir.Write("source.dp", "abc");
  SetMode("source.dp", 0440);
  ASSERT_EQ(CopyFileA("source.dp", "backup.dp", 1), 1);
  EXPECT_EQ(ModeOf("backup.dp"), 0440u);
  dir.Write("existing.dp", "old");
  SetMode("existing.dp", 0666);
  // Overwriting an existing target replaces its mode with the source's, so 0666 becomes 0440.
  ASSERT_EQ(CopyFileA("source.dp", "existing.dp", 0), 1);
  EXPECT_EQ(ModeOf("existing.dp"), 0440u);
  EXPECT_EQ(dir.Read("existing.dp"), "abc");
}

TEST(CopyFilePosix, RefusesWhatWindowsRefuses) {
  test::ScratchDir dir;
  dir.Write("source.dp", "new");
  dir.Write("readonly.dp", "old");
  SetMode("readonly.dp", 0444);
  fs::create_directory(dir.path() / "sub");
  struct Case {
    const char* source;
    const char* target;
    int fail_if_exists;
    DWORD code;
  };
  // A directory as target is denied, or reported as existing under fail_if_exists. A missing
  // directory gives the path code either way, and a copy onto itself gives the sharing code
  // instead of truncating the file.
  const Case cases[] = {
      {"source.dp", "readonly.dp", 0, ERROR_ACCESS_DENIED},  // also for root
      {"source.dp", "sub", 0, ERROR_ACCESS_DENIED},
      {"source.dp", "sub", 1, ERROR_FILE_EXISTS},
      {"sub", "copy.dp", 1, ERROR_ACCESS_DENIED},
      {"source.dp", "nodir/copy.dp", 1, ERROR_PATH_NOT_FOUND},
      {"source.dp", "nodir/copy.dp", 0, ERROR_PATH_NOT_FOUND},
      {"source.dp", "source.dp", 0, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target << " "
                                    << c.fail_if_exists);
    SetLastError(0);
    EXPECT_EQ(CopyFileA(c.source, c.target, c.fail_if_exists), 0);
    EXPECT_EQ(GetLastError(), c.code);
  }
  EXPECT_EQ(dir.Read("readonly.dp"), "old");
  EXPECT_EQ(dir.Read("source.dp"), "new");
  EXPECT_FALSE(dir.Exists("copy.dp"));
}

TEST(CopyFilePosix, HardLinkToTheSourceIsNotTruncated) {
  test::ScratchDir dir;
  dir.Write("source.dp", "keep me");
  // alias.dp is a second name for the source's file, so a truncating open of the target would
  // empty the source. The copy must see that it is the same file and refuse.
  ASSERT_EQ(link("source.dp", "alias.dp"), 0);
  SetLastError(0);
  EXPECT_EQ(CopyFileA("source.dp", "alias.dp", 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(dir.Read("source.dp"), "keep me");
}

TEST(CopyFilePosix, FailedWriteLeavesNoHalfCopy) {
  test::ScratchDir dir;
  dir.Write("source.dp", std::string(100000, 'x'));
  {
    // With writes past 4096 bytes failing, the 100000-byte copy breaks partway. Both the
    // fail-if-exists call and the overwriting call must fail and remove what they had written.
    FileSizeLimit limit(4096);
    SetLastError(0);
    EXPECT_EQ(CopyFileA("source.dp", "backup.dp", 1), 0);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(CopyFileA("source.dp", "fresh.dp", 0), 0);
  }
  EXPECT_FALSE(dir.Exists("backup.dp"));
  EXPECT_FALSE(dir.Exists("fresh.dp"));
}

// Everything in the directory except the names given.
std::vector<std::string> Leftovers(const test::ScratchDir& dir, const std::string& sub,
                                   std::vector<std::string> expected) {
  std::vector<std::string> names = dir.List(sub);
  std::erase_if(names, [&](const std::string& n) {
    return std::find(expected.begin(), expected.end(), n) != expected.end();
  });
  return names;
}

TEST(ReplaceFileContents, ReplacesAtomicallyKeepingTheMode) {
  test::ScratchDir dir;
  dir.Write("work.tmp", "new contents");
  SetMode("work.tmp", 0600);
  dir.Write("profile.dp", "old");
  SetMode("profile.dp", 0640);
  struct stat before {};
  ASSERT_EQ(stat("profile.dp", &before), 0);
  // A backslash target path is accepted. work.tmp is not one of the layer's temporary files, so
  // its bytes are copied into a new file: that file takes the target's 0640 rather than the
  // source's 0600, and work.tmp stays.
  ASSERT_EQ(ReplaceFileContents("work.tmp", ".\\profile.dp"), 1);
  EXPECT_EQ(dir.Read("profile.dp"), "new contents");
  EXPECT_EQ(ModeOf("profile.dp"), 0640u);
  struct stat after {};
  ASSERT_EQ(stat("profile.dp", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file moved into place
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(dir.Read("work.tmp"), "new contents");
  EXPECT_TRUE(Leftovers(dir, ".", {"work.tmp", "profile.dp"}).empty());
}

TEST(ReplaceFileContents, ThroughASymbolicLinkKeepsTheLink) {
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "real");
  dir.Write("real/profile.dp", "old");
  dir.Write("work.tmp", "new");
  ASSERT_EQ(symlink("real/profile.dp", "link.dp"), 0);
  // The link stays a link with the same text, the file it points to gets the new bytes, and
  // neither directory keeps a temporary.
  ASSERT_EQ(ReplaceFileContents("work.tmp", "link.dp"), 1);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.dp"));
  EXPECT_EQ(fs::read_symlink(dir.path() / "link.dp"), "real/profile.dp");
  EXPECT_EQ(dir.Read("real/profile.dp"), "new");
  EXPECT_TRUE(Leftovers(dir, ".", {"work.tmp", "link.dp", "real"}).empty());
  EXPECT_TRUE(Leftovers(dir, "real", {"profile.dp"}).empty());
}

TEST(ReplaceFileContents, FailureLeavesTheTargetAndNoTemporary) {
  test::ScratchDir dir;
  dir.Write("profile.dp", "old");
  dir.Write("readonly.dp", "old");
  SetMode("readonly.dp", 0444);
  dir.Write("work.tmp", std::string(100000, 'n'));
  ASSERT_EQ(symlink("nowhere.dp", "dangling.dp"), 0);
  struct Case {
    const char* source;
    const char* target;
    DWORD code;
  };
  // A dangling link counts as a missing target. A read-only target and a directory as source are
  // both denied, and no case creates a file.
  const Case cases[] = {
      {"work.tmp", "missing.dp", ERROR_FILE_NOT_FOUND},
      {"work.tmp", "dangling.dp", ERROR_FILE_NOT_FOUND},
      {"missing.tmp", "profile.dp", ERROR_FILE_NOT_FOUND},
      {"work.tmp", "readonly.dp", ERROR_ACCESS_DENIED},
      {".", "profile.dp", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " -> " << c.target);
    SetLastError(0);
    EXPECT_EQ(ReplaceFileContents(c.source, c.target), 0);
    EXPECT_EQ(GetLastError(), c.code);
  }
  {
    // The 100000-byte source makes the write of the temporary fail after 4096 bytes. The profile
    // must keep "old" and the temporary must be gone, as the Leftovers check below shows.
    FileSizeLimit limit(4096);
    SetLastError(0);
    EXPECT_EQ(ReplaceFileContents("work.tmp", "profile.dp"), 0);
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  }
  EXPECT_EQ(dir.Read("profile.dp"), "old");
  EXPECT_EQ(dir.Read("readonly.dp"), "old");
  EXPECT_FALSE(dir.Exists("missing.dp"));
  EXPECT_TRUE(Leftovers(dir, ".", {"profile.dp", "readonly.dp", "work.tmp", "dangling.dp"})
                  .empty());
}

// A failed stat is recorded as a test failure and returns a zeroed struct, so the inode and link
// checks that follow fail instead of reading garbage.
struct stat StatusOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
  return info;
}

// A work file this process made beside the profile (any of them, not only
// the last) becomes the profile: its bytes are not copied again, no second
// name of the profile is left, and of its own rights and attributes it
// keeps none that the profile does not have.
TEST(ReplaceFileContents, TakesTheWorkFileBesideTheTargetItself) {
  test::ScratchDir dir;
  dir.Write("profile.dp", "old");
  SetMode("profile.dp", 0640);
  ASSERT_EQ(setxattr("profile.dp", "user.kept", "p", 1, 0), 0);
  // later is made after work and never written, and it must still be present after the
  // replacement.
  char work[MAX_NAME];
  char later[MAX_NAME];
  ASSERT_NE(GetTempFileNameA(".", "QTV", 0, work), 0u);
  ASSERT_NE(GetTempFileNameA(".", "QTV", 0, later), 0u);
  dir.Write(work, "new");
  // The work file's 0606 and user.work must not survive: the profile ends with 0640 and user.kept.
  SetMode(work, 0606);
  ASSERT_EQ(setxattr(work, "user.work", "w", 1, 0), 0);
  const ino_t work_inode = StatusOf(work).st_ino;

  ASSERT_EQ(ReplaceFileContents(work, "profile.dp"), 1);
  EXPECT_EQ(dir.Read("profile.dp"), "new");
  // Same inode as the work file, so it was renamed into place.
  EXPECT_EQ(StatusOf("profile.dp").st_ino, work_inode);
  EXPECT_EQ(ModeOf("profile.dp"), 0640u);
  char value[8];
  EXPECT_EQ(getxattr("profile.dp", "user.kept", value, sizeof value), 1);
  EXPECT_EQ(getxattr("profile.dp", "user.work", value, sizeof value), -1);
  const std::string later_name = fs::path(later).filename().string();
  EXPECT_TRUE(Leftovers(dir, ".", {"profile.dp", later_name}).empty());
  // A single link means the work file's old name no longer refers to the profile.
  EXPECT_EQ(StatusOf("profile.dp").st_nlink, 1u);

  // Its name is free now, and whatever takes it is not the work file.
  dir.Write(fs::path(work).filename().string(), "someone else's");
  // Deleting by the work name reports success yet touches neither the new file now under that name
  // nor the profile.
  ASSERT_EQ(DeleteFileA(work), 1);
  EXPECT_EQ(dir.Read(fs::path(work).filename().string()), "someone else's");
  EXPECT_EQ(dir.Read("profile.dp"), "new");
  ASSERT_EQ(DeleteFileA(later), 1);
}

// Any other source is copied and stays as it was: the replacement is a new
// file, and the source keeps its own rights.
TEST(ReplaceFileContents, CopiesEveryOtherSource) {
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "other");
  struct Case {
    const char* what;
    std::string (*make)();  // makes the source, returns its name
  };
  // The second source is made by GetTempFileNameA, but in other/. Being a temporary file is not
  // enough for it to be taken over; it must also sit beside the target.
  const Case cases[] = {
      {"a file not made as a temporary one",
       [] { return std::string("work.tmp"); }},
      {"the temporary file in another directory",
       [] {
         char name[MAX_NAME];
         // An empty string on failure trips the ASSERT_FALSE below.
         return std::string(GetTempFileNameA("other", "QTV", 0, name) != 0 ? name : "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("profile.dp", "old");
    SetMode("profile.dp", 0640);
    const std::string source = c.make();
    ASSERT_FALSE(source.empty());
    dir.Write(source, "new");
    SetMode(source, 0600);
    ASSERT_EQ(ReplaceFileContents(source.c_str(), "profile.dp"), 1);
    EXPECT_EQ(dir.Read("profile.dp"), "new");
    // Different inodes show a copy, and the source's 0600 mode and single link show it was neither
    // moved nor linked into place.
    EXPECT_NE(StatusOf("profile.dp").st_ino, StatusOf(source).st_ino);
    EXPECT_EQ(ModeOf(source), 0600u);
    EXPECT_EQ(StatusOf(source).st_nlink, 1u);
  }
}

// Each flush reaches the file, or the directory, that the name stands for,
// whether the Os holds the file (its work file) or not: seen at the system
// call itself.
TEST(FlushPosix, FlushesTheFileAndTheDirectoryNamed) {
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "sub");
  dir.Write("sub/plain.dp", "x");
  // Each system call the Os makes is logged into calls, so a flush can be matched to the device
  // and inode it reached.
  test::RecordingCalls calls;
  test::SystemCallOs<> os(&calls);
  char work[MAX_NAME] = {};
  ASSERT_NE(os.GetTempFileNameA("sub", "QTV", 0, work), 0u);
  const auto identity = [](const std::string& name) {
    struct stat info {};
    EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
  };
  const auto flushed_since = [&calls](std::size_t from, const FileIdentity& file) {
    using Call = test::RecordingCalls::Call;
    return calls
        .Find(Call::Kind::kFlush, [&](const Call& call) { return call.file == file; },
              from)
        .has_value();
  };
  // SUB/PLAIN.DP must reach sub/plain.dp, so the name is matched regardless of case. The second
  // name is a work file that the Os itself made.
  for (const std::string& name : {std::string("SUB/PLAIN.DP"), std::string(work)}) {
    SCOPED_TRACE(name);
    // Only calls logged after this point count, so a flush made for the earlier name cannot
    // satisfy the check.
    std::size_t from = calls.log().size();
    ASSERT_EQ(os.FlushFileToDisk(name.c_str()), 1);
    EXPECT_TRUE(flushed_since(from, identity(name == work ? work : "sub/plain.dp")));
    from = calls.log().size();
    // For both names, the directory flush must reach sub, the directory that holds the file.
    ASSERT_EQ(os.FlushDirectoryEntry(name.c_str()), 1);
    EXPECT_TRUE(flushed_since(from, identity("sub")));
  }
  ASSERT_EQ(os.DeleteFileA(work), 1);
}

TEST(WholeFile, ReadAndOverwriteInPlace) {
  test::ScratchDir dir;
  // Seven bytes holding CR LF, a NUL and 0xFF, shorter than the old text, so the write must
  // truncate the file and keep every byte as it is.
  std::string bytes("a\r\nb\0c\xff", 7);
  dir.Write("file.dp", "a much longer old text");
  ASSERT_EQ(WriteWholeFile("file.dp", bytes), 1);
  EXPECT_EQ(dir.Read("file.dp"), bytes);
  std::string read;
  ASSERT_EQ(ReadWholeFile(".\\file.dp", &read), 1);
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(FlushFileToDisk("file.dp"), 1);
}

TEST(WholeFile, Failures) {
  test::ScratchDir dir;
  dir.Write("readonly.dp", "old");
  SetMode("readonly.dp", 0444);
  fs::create_directory(dir.path() / "sub");
  std::string read = "unchanged";
  struct Case {
    const char* name;
    DWORD read_code;
    DWORD write_code;
  };
  // A read-only file is only tried for writing, since reading it succeeds. A directory is denied
  // both ways, and a failed read leaves the output string as it was.
  const Case cases[] = {
      {"missing.dp", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {"sub", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {"readonly.dp", 0, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.read_code != 0) {
      SetLastError(0);
      EXPECT_EQ(ReadWholeFile(c.name, &read), 0);
      EXPECT_EQ(GetLastError(), c.read_code);
      EXPECT_EQ(read, "unchanged");
    }
    SetLastError(0);
    EXPECT_EQ(WriteWholeFile(c.name, "new"), 0);
    EXPECT_EQ(GetLastError(), c.write_code);
  }
  EXPECT_FALSE(dir.Exists("missing.dp"));
  EXPECT_EQ(dir.Read("readonly.dp"), "old");
  SetLastError(0);
  EXPECT_EQ(FlushFileToDisk("missing.dp"), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(DeleteFilePosix, DirectoryIsRefused) {
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "sub");
  SetLastError(0);
  // A directory is refused with the access code rather than removed, while a backslash path below
  // it deletes the file.
  EXPECT_EQ(DeleteFileA("sub"), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(dir.Exists("sub"));
  dir.Write("sub/x.cdp", "");
  EXPECT_EQ(DeleteFileA("sub\\x.cdp"), 1);
  EXPECT_FALSE(dir.Exists("sub/x.cdp"));
}

TEST(TempFileNamePosix, NameFormAndRefusals) {
  test::ScratchDir dir;
  // Whatever the mask lets through, nobody but the owner may open it.
  const mode_t old_mask = umask(0);
  char out[MAX_NAME] = {};
  const unsigned number = GetTempFileNameA(".", "QTV", 0, out);
  umask(old_mask);
  ASSERT_NE(number, 0u);
  char expected[32];
  // The returned number is the name's four hex digits, so 0x1A would give ./QTV001A.TMP, with a
  // slash between the directory and the name.
  std::snprintf(expected, sizeof expected, "./QTV%04X.TMP", number);
  EXPECT_STREQ(out, expected);
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\./QTV[0-9A-F]{4}\.TMP)"))) << out;
  EXPECT_EQ(ModeOf(out), 0600u);

  char short_prefix[MAX_NAME] = {};
  // A one-letter prefix is used as given, not padded.
  ASSERT_NE(GetTempFileNameA(".", "Q", 0, short_prefix), 0u);
  EXPECT_TRUE(std::regex_match(short_prefix, std::regex(R"(\./Q[0-9A-F]{4}\.TMP)")))
      << short_prefix;

  const std::size_t files = dir.List().size();
  char unused[MAX_NAME] = {};
  SetLastError(0);
  // A nonzero unique number is refused with the parameter code and a missing directory with the
  // path code. The unchanged count shows that neither failure creates a file.
  EXPECT_EQ(GetTempFileNameA(".", "QTV", 7, unused), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  SetLastError(0);
  EXPECT_EQ(GetTempFileNameA("nodir", "QTV", 0, unused), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(dir.List().size(), files);
}

TEST(TempFileNamePosix, OneSeparatorBetweenDirectoryAndName) {
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "work");
  struct Case {
    const char* given;
    const char* lead;
  };
  // A slash is added only when the directory does not already end in a slash or a backslash. A
  // backslash inside, as in .\\work, is kept, and a slash still follows the name.
  const Case cases[] = {{"work", "work/"}, {"work/", "work/"}, {"work\\", "work\\"},
                        {".\\work", ".\\work/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    char out[MAX_NAME] = {};
    ASSERT_NE(GetTempFileNameA(c.given, "QTV", 0, out), 0u);
    // Escapes the dots and backslashes of the lead so that they match literally.
    const std::string pattern = std::regex_replace(c.lead, std::regex(R"([.\\])"), R"(\$&)") +
                                R"(QTV[0-9A-F]{4}\.TMP)";
    EXPECT_TRUE(std::regex_match(out, std::regex(pattern))) << out << " vs " << pattern;
  }
}

TEST(TempFileNamePosix, RefusesAPathThatDoesNotFitAndCreatesNothing) {
  test::ScratchDir dir;
  // Directories of 247 and 248 characters: with a separator, three prefix
  // letters, four digits, ".TMP" and the terminator the path needs 260 and
  // 261 bytes.
  const std::string fits = "d/" + std::string(120, 'a') + "/" + std::string(124, 'b');
  const std::string too_long = "d/" + std::string(120, 'a') + "/" + std::string(125, 'c');
  ASSERT_EQ(fits.size(), 247u);
  std::filesystem::create_directories(dir.path() / fits);
  std::filesystem::create_directories(dir.path() / too_long);

  char out[MAX_NAME] = {};
  ASSERT_NE(GetTempFileNameA(fits.c_str(), "QTV", 0, out), 0u);
  // The fitting name fills MAX_NAME up to its terminator: 247 + 1 + 3 + 4 + 4 = 259 characters.
  EXPECT_EQ(std::strlen(out), MAX_NAME - 1);

  std::memset(out, 0, sizeof out);
  SetLastError(0);
  // One character more gives the range code, and the directory stays empty, so the length is
  // checked before anything is created.
  EXPECT_EQ(GetTempFileNameA(too_long.c_str(), "QTV", 0, out), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / too_long));
}

TEST(ErrorConsole, WritesEverythingToStandardError) {
  test::ScratchDir dir;
  // Standard error is pointed at a file and restored afterwards, so the whole 300028-byte text can
  // be compared byte for byte.
  const int saved = dup(STDERR_FILENO);
  const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  close(file);
  const std::string text = "getopt: illegal option -- q\n" + std::string(300000, 'e');
  WriteErrorConsole(text.data(), text.size());
  dup2(saved, STDERR_FILENO);
  close(saved);
  EXPECT_EQ(dir.Read("stderr.txt"), text);
}

// "/?" is a name on POSIX, not a way to ask for the usage.
TEST(CommandArguments, AreTakenAsGiven) {
  char program[] = "vextor";
  char help[] = "/?";
  char pattern[] = "*.DP";
  char quoted[] = "\"a b\"";
  char* argv[] = {program, help, pattern, quoted, nullptr};
  // The arguments come back unchanged, with no quote removal and no wildcard expansion, and none
  // is marked as a usage request or as unrepresentable.
  const std::vector<Argument> args = GetCommandArguments(4, argv);
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].text, "vextor");
  EXPECT_EQ(args[1].text, "/?");
  EXPECT_EQ(args[2].text, "*.DP");
  EXPECT_EQ(args[3].text, "\"a b\"");
  for (const Argument& a : args) {
    EXPECT_FALSE(a.asks_for_usage);
    EXPECT_FALSE(a.unrepresentable);
  }
}

TEST(SleepPosix, WaitsAtLeastTheTimeAsked) {
  const auto start = std::chrono::steady_clock::now();
  // Only a lower bound is checked, because the thread may wake later than asked.
  Sleep(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace vx::plat
