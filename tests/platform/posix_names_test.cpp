// The POSIX layer's one name rule: each component of a name is the entry
// spelt exactly so, else the entry equal to it but for ASCII letter case;
// and every operation on an existing file goes by it.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/posix_internal.h"
#include "support/scratch_dir.h"
#include "support/system_call_os.h"

namespace vx::plat {
namespace {

namespace fs = std::filesystem;
using posix::NameUse;

class NameRuleTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "Data" / "Inner");
    dir_.Write("Data/Inner/Deep.dp", "deep");
    // Three names that differ only in letter case, as POSIX allows.
    for (const char* name : {"Data/Case.dp", "Data/CASE.dp", "Data/case.DP"}) {
      dir_.Write(name, name);
    }
    dir_.Write("Data/A*.DP", "literal star");
    dir_.Write("Data/AB.DP", "ab");
    dir_.Write("Data/A?.dp", "literal question mark");
  }
  test::ScratchDir dir_;
};

TEST_F(NameRuleTest, ExactSpellingFirstThenLetterCaseIgnored) {
  struct Case {
    const char* name;
    NameUse use;
    const char* path;  // nullptr: fails with `code`
    DWORD code;
  };
  const Case cases[] = {
      // Every component is found, whatever its letter case.
      {"Data/Inner/Deep.dp", NameUse::kExisting, "Data/Inner/Deep.dp", 0},
      {"data\\inner\\DEEP.DP", NameUse::kExisting, "Data/Inner/Deep.dp", 0},
      {"./DATA/./inner/../Inner/deep.dp", NameUse::kExisting,
       "./Data/./Inner/../Inner/Deep.dp", 0},
      {"data//INNER/", NameUse::kExisting, "Data//Inner/", 0},
      // An exact spelling wins; without one, byte order decides.
      {"data/Case.dp", NameUse::kExisting, "Data/Case.dp", 0},
      {"data/CASE.dp", NameUse::kExisting, "Data/CASE.dp", 0},
      {"data/case.DP", NameUse::kExisting, "Data/case.DP", 0},
      {"data/cAsE.Dp", NameUse::kExisting, "Data/CASE.dp", 0},
      // Wildcard characters are ordinary characters in a name.
      {"data/a*.dp", NameUse::kExisting, "Data/A*.DP", 0},
      {"data/A?.DP", NameUse::kExisting, "Data/A?.dp", 0},
      {"data/A*B.DP", NameUse::kExisting, nullptr, ERROR_FILE_NOT_FOUND},
      // A new name needs only its directory; an existing one in another
      // letter case is the one it names.
      {"data/inner/New.dp", NameUse::kExistingOrNew, "Data/Inner/New.dp", 0},
      {"data/inner/deep.DP", NameUse::kExistingOrNew, "Data/Inner/Deep.dp", 0},
      {"data/inner/New.dp", NameUse::kExisting, nullptr, ERROR_FILE_NOT_FOUND},
      {"data/none/New.dp", NameUse::kExistingOrNew, nullptr,
       ERROR_PATH_NOT_FOUND},
      {"none/Deep.dp", NameUse::kExisting, nullptr, ERROR_PATH_NOT_FOUND},
      {"data/inner/deep.dp/x", NameUse::kExisting, nullptr,
       ERROR_PATH_NOT_FOUND},
      {"", NameUse::kExisting, nullptr, ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = "unchanged";
    SetLastError(0);
    Holdings held;
    const int resolved = posix::ResolveName(held, c.name, c.use, &path);
    if (c.path != nullptr) {
      ASSERT_EQ(resolved, 1) << GetLastError();
      EXPECT_EQ(path, c.path);
    } else {
      EXPECT_EQ(resolved, 0) << path;
      EXPECT_EQ(GetLastError(), c.code);
    }
  }
}

// Run as an ordinary user, who may pass through a directory without read
// permission but not list it: a name spelt exactly must still be found, so
// it cannot have cost a directory read; any other spelling needs one.
TEST_F(NameRuleTest, ExactSpellingReadsNoDirectory) {
  ASSERT_EQ(chmod(dir_.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod((dir_.path() / "Data").c_str(), 0711), 0);
  ASSERT_EQ(chmod((dir_.path() / "Data/Inner").c_str(), 0311), 0);
  const std::string base = dir_.path().string() + "/";
  const auto lookup_as_ordinary_user = [&](const std::string& name) {
    const pid_t child = fork();
    if (child == 0) {
      if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
      std::string path;
      Holdings held;
      _exit(posix::ResolveName(held, name.c_str(), NameUse::kExisting, &path) == 1
                ? 0
                : static_cast<int>(GetLastError() & 0x7f));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(lookup_as_ordinary_user(base + "Data/Inner/Deep.dp"), 0);
  EXPECT_EQ(lookup_as_ordinary_user(base + "Data/Inner/deep.dp"),
            static_cast<int>(ERROR_ACCESS_DENIED));
}

TEST_F(NameRuleTest, SearchOfANameThatExistsAsWrittenReportsItAlone) {
  struct Case {
    const char* pattern;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"data/A*.DP", {"A*.DP"}},  // the file, not the pattern
      {"DATA/a*.dp", {"A*.DP", "A?.dp", "AB.DP"}},  // not as written
      {"Data/A?.dp", {"A?.dp"}},
      {"Data/A?.DP", {"A*.DP", "A?.dp", "AB.DP"}},
      {"data\\INNER\\*", {".", "..", "Deep.dp"}},
      {"data/inner/DEEP.DP", {"Deep.dp"}},
      {"data/case.dp", {"CASE.dp"}},  // a name is one entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<std::string> found;
    FindData data{};
    const FindHandle search = FindFirstFileA(c.pattern, &data);
    ASSERT_NE(search, FIND_INVALID) << GetLastError();
    do {
      found.push_back(data.cFileName);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found);
  }
}

// Each operation that takes the name of an existing file reaches it through
// a name in other letter cases, and changes that file, not another.
TEST_F(NameRuleTest, EveryOperationFindsTheFileWhateverTheLetterCase) {
  const char* const kTyped = "DATA\\inner/dEEP.Dp";
  const std::string kStored = "Data/Inner/Deep.dp";

  EXPECT_EQ(GetFileAttributesA(kTyped), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(SetFileAttributesA(kTyped, FILE_ATTRIBUTE_READONLY), 1);
  EXPECT_EQ(GetFileAttributesA(kStored.c_str()), FILE_ATTRIBUTE_READONLY);
  ASSERT_EQ(SetFileAttributesA(kTyped, FILE_ATTRIBUTE_NORMAL), 1);

  std::string read;
  ASSERT_EQ(ReadWholeFile(kTyped, &read), 1);
  EXPECT_EQ(read, "deep");
  ASSERT_EQ(WriteWholeFile(kTyped, "written"), 1);
  EXPECT_EQ(dir_.Read(kStored), "written");
  EXPECT_EQ(FlushFileToDisk(kTyped), 1);

  ASSERT_EQ(CopyFileA(kTyped, "data/COPY.dp", 1), 1);
  EXPECT_EQ(dir_.Read("Data/COPY.dp"), "written");
  // A target that exists in another letter case is that target.
  SetLastError(0);
  EXPECT_EQ(CopyFileA(kTyped, "data/copy.DP", 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  dir_.Write("Data/COPY.dp", "overwritten");
  ASSERT_EQ(CopyFileA("data/ab.dp", "data/copy.DP", 0), 1);
  EXPECT_EQ(dir_.Read("Data/COPY.dp"), "ab");

  ASSERT_EQ(ReplaceFileContents("data/ab.dp", kTyped), 1);
  EXPECT_EQ(dir_.Read(kStored), "ab");

  char temp[MAX_NAME] = {};
  ASSERT_NE(GetTempFileNameA("data/INNER", "QTV", 0, temp), 0u);
  EXPECT_EQ(std::string(temp).rfind("data/INNER/QTV", 0), 0u) << temp;
  ASSERT_EQ(DeleteFileA(temp), 1);

  ASSERT_EQ(DeleteFileA(kTyped), 1);
  EXPECT_FALSE(dir_.Exists(kStored));
  EXPECT_EQ(dir_.List("Data/Inner"), std::vector<std::string>{});
  EXPECT_EQ(dir_.List("Data").size(), 8u);  // nothing made beside them
}

// Makes a FIFO and a socket in the current directory.
void MakeSpecialFiles() {
  ASSERT_EQ(mkfifo("fifo.dp", 0644), 0);
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "socket.dp");
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
}

// A FIFO, a socket or a device is no file: it reads as one, and every
// operation that would read or write it as a file refuses it at once. No
// operation may wait for a FIFO's other end (the alarm ends a test that
// would).
TEST(SpecialFiles, AreRefusedWithoutBlocking) {
  test::ScratchDir dir;
  MakeSpecialFiles();
  dir.Write("file.dp", "contents");
  alarm(20);
  for (const char* name : {"FIFO.DP", "socket.dp", "/dev/null"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(GetFileAttributesA(name), FILE_ATTRIBUTE_DEVICE);
    std::string read = "unchanged";
    SetLastError(0);
    EXPECT_EQ(ReadWholeFile(name, &read), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(read, "unchanged");
    SetLastError(0);
    EXPECT_EQ(CopyFileA(name, "copy.dp", 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_FALSE(dir.Exists("copy.dp"));
  }
  // Only files of this test as targets: a device is never written here.
  for (const char* name : {"FIFO.DP", "socket.dp"}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(CopyFileA("file.dp", name, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    SetLastError(0);
    EXPECT_EQ(ReplaceFileContents("file.dp", name), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  }
  for (const char* name : {"fifo.dp", "socket.dp"}) {
    SCOPED_TRACE(name);
    SetLastError(0);
    EXPECT_EQ(WriteWholeFile(name, "new"), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  }
  FlushFileToDisk("fifo.dp");  // whatever it answers, it must answer
  alarm(0);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"fifo.dp", "file.dp", "socket.dp"}));
  EXPECT_EQ(dir.Read("file.dp"), "contents");
}

// Counts the directory reads and the descriptors of the operations that
// make their system calls through it.
class CountingCalls : public posix::SystemCalls {
 public:
  int directory_reads = 0;
  int open_descriptors = 0;

  int openat(int directory, const char* name, int flags, mode_t mode) override {
    const int fd = SystemCalls::openat(directory, name, flags, mode);
    if (fd >= 0) ++open_descriptors;
    return fd;
  }
  int fcntl(int fd, int command, int argument) override {
    const int copy = SystemCalls::fcntl(fd, command, argument);
    if (copy >= 0) ++open_descriptors;
    return copy;
  }
  int close(int fd) override {
    --open_descriptors;
    return SystemCalls::close(fd);
  }
  DIR* fdopendir(int fd) override {
    ++directory_reads;
    return SystemCalls::fdopendir(fd);
  }
  int closedir(DIR* directory) override {
    --open_descriptors;
    return SystemCalls::closedir(directory);
  }
};

// Makes `name` (relative to the current directory) in a child process: a
// change the Os under test did not make.
bool MadeByAnotherProcess(const char* name) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LetterCaseLookup : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_.path() / "d");
    // A big folder, as a run over it meets it.
    for (int i = 0; i < 2500; ++i) dir_.Write("d/pad" + std::to_string(i), "");
    dir_.Write("d/Foo.DP", "foo");
  }
  // The path `name` leads to through the Os under test; "" when nothing.
  std::string Resolved(const char* name) {
    std::string path;
    SetLastError(0);
    if (!posix::ResolveName(os_.held(), name, NameUse::kExisting, &path)) {
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
      return "";
    }
    return path;
  }

  test::ScratchDir dir_;
  CountingCalls calls_;
  test::SystemCallOs<> os_{&calls_};
};

// However many names are looked up in it, a directory is read once.
TEST_F(LetterCaseLookup, ReadsADirectoryOnce) {
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(Resolved(("d/ABSENT" + std::to_string(i)).c_str()), "");
    EXPECT_EQ(Resolved("D/foo.dp"), "d/Foo.DP");
  }
  // "d" itself is spelt as it is in the other letter case, and the current
  // directory is read for it once too.
  EXPECT_EQ(calls_.directory_reads, 2);
}

// What the Os itself makes, renames and deletes shows in the next answer at
// once, without another read.
TEST_F(LetterCaseLookup, SeesEveryChangeOfItsOwn) {
  EXPECT_EQ(Resolved("d/foo.dp"), "d/Foo.DP");
  const int reads = calls_.directory_reads;
  ASSERT_EQ(os_.CopyFileA("d/Foo.DP", "d/COPY.DP", 1), 1);
  EXPECT_EQ(Resolved("d/copy.dp"), "d/COPY.DP");
  char work[MAX_NAME] = {};
  ASSERT_NE(os_.GetTempFileNameA("d", "QTV", 0, work), 0u);
  const std::string leaf = fs::path(work).filename().string();
  std::string lower = leaf;
  for (char& c : lower) c = FoldCase(c);
  EXPECT_EQ(Resolved(("d/" + lower).c_str()), "d/" + leaf);
  // The work file taken into another file's place has left its name.
  ASSERT_EQ(os_.WriteWholeFile(work, "new"), 1);
  ASSERT_EQ(os_.ReplaceFileContents(work, "d/copy.dp"), 1);
  EXPECT_EQ(Resolved(("d/" + lower).c_str()), "");
  EXPECT_EQ(dir_.Read("d/COPY.DP"), "new");
  ASSERT_EQ(os_.DeleteFileA("d/copy.dp"), 1);
  EXPECT_EQ(Resolved("d/copy.dp"), "");
  EXPECT_EQ(calls_.directory_reads, reads);
  // Nothing of the replacement is left to be found either.
  EXPECT_EQ(dir_.List("d").size(), 2501u);
}

// Another process's changes: a name found is always there, so one removed
// is not found; one made since may go unseen in another letter case, but
// never as spelt, and a later read of the directory (another Os) sees it.
TEST_F(LetterCaseLookup, FindsOnlyWhatIsThere) {
  EXPECT_EQ(Resolved("d/foo.dp"), "d/Foo.DP");
  ASSERT_TRUE(MadeByAnotherProcess("d/FOO.dp"));  // sorts first
  ASSERT_TRUE(MadeByAnotherProcess("d/Bar.DP"));
  EXPECT_EQ(Resolved("d/Bar.DP"), "d/Bar.DP");
  ASSERT_EQ(unlink("d/Foo.DP"), 0);
  const std::string after_removal = Resolved("d/foo.dp");
  EXPECT_TRUE(after_removal == "" || after_removal == "d/FOO.dp") << after_removal;
  Holdings fresh;
  std::string path;
  ASSERT_EQ(posix::ResolveName(fresh, "d/bar.dp", NameUse::kExisting, &path), 1);
  EXPECT_EQ(path, "d/Bar.DP");
  ASSERT_EQ(posix::ResolveName(fresh, "d/foo.dp", NameUse::kExisting, &path), 1);
  EXPECT_EQ(path, "d/FOO.dp");
}

// A directory that another of its name replaced is another directory: what
// was read of the first says nothing of it.
TEST_F(LetterCaseLookup, TellsDirectoriesApartByIdentity) {
  EXPECT_EQ(Resolved("d/foo.dp"), "d/Foo.DP");
  fs::remove_all(dir_.path() / "d");
  fs::create_directory(dir_.path() / "d");
  ASSERT_TRUE(MadeByAnotherProcess("d/fOO.dP"));
  EXPECT_EQ(Resolved("d/FOO.DP"), "d/fOO.dP");
}

// A run over many folders holds no more than a few of them open, and is
// answered right in each, also when it comes back to one let go of.
TEST_F(LetterCaseLookup, HoldsFewDirectoriesOpen) {
  for (int i = 0; i < 20; ++i) {
    fs::create_directory(dir_.path() / ("sub" + std::to_string(i)));
    dir_.Write("sub" + std::to_string(i) + "/Name" + std::to_string(i), "");
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 20; ++i) {
      const std::string sub = "sub" + std::to_string(i) + "/";
      SCOPED_TRACE(sub);
      EXPECT_EQ(Resolved((sub + "NAME" + std::to_string(i)).c_str()),
                sub + "Name" + std::to_string(i));
      EXPECT_EQ(Resolved((sub + "NONE").c_str()), "");
    }
  }
  EXPECT_LE(calls_.open_descriptors, 8);
}

TEST(SpecialFiles, NoNameIsReservedForADevice) {
  for (const char* name : {"NUL", "nul.dp", "CON.DP", "COM1", "lpt9.txt"}) {
    EXPECT_EQ(IsReservedDeviceName(name), 0) << name;
  }
}

}  // namespace
}  // namespace vx::plat
