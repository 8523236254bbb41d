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

namespace vx::plat {
namespace {

namespace fs = std::filesystem;
using posix::NameUse;
using posix::ResolveName;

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
    const int resolved = ResolveName(c.name, c.use, &path);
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
      _exit(ResolveName(name.c_str(), NameUse::kExisting, &path) == 1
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

// A name looked up without regard to letter case is answered from what the
// layer keeps of its directory, once the directory has cost many reads.
// Every change made to the directory since, by another process or this one,
// in any way, shows in the next answer.
TEST(LetterCaseLookup, SeesEveryChangeMadeSince) {
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "d");
  // A big folder, looked up in again and again, as a run over it does.
  for (int i = 0; i < 2500; ++i) dir.Write("d/pad" + std::to_string(i), "");
  for (int i = 0; i < 10; ++i) {
    std::string path;
    ASSERT_EQ(ResolveName("d/ABSENT", NameUse::kExisting, &path), 0);
  }
  const auto in_a_child = [](const char* name) {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0644);
      _exit(fd >= 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  struct Step {
    const char* what;
    std::function<bool()> change;
    const char* name;   // looked up afterwards
    const char* found;  // its path; nullptr: not found
  };
  const Step steps[] = {
      {"nothing yet", [] { return true; }, "d/foo.dp", nullptr},
      {"made by another process", [&] { return in_a_child("d/FOO.DP"); }, "d/foo.dp",
       "d/FOO.DP"},
      {"renamed", [] { return rename("d/FOO.DP", "d/Foo.Dp") == 0; }, "d/FOO.dp",
       "d/Foo.Dp"},
      {"a second name that sorts first",
       [] { return link("d/Foo.Dp", "d/FOO.dp") == 0; }, "d/foo.DP", "d/FOO.dp"},
      {"exchanged with another name",
       [&] {
         return in_a_child("d/bar.dp") &&
                renameat2(AT_FDCWD, "d/FOO.dp", AT_FDCWD, "d/bar.dp", RENAME_EXCHANGE) == 0;
       },
       "d/BAR.DP", "d/bar.dp"},
      {"the other side of the exchange", [] { return true; }, "d/foo.dp", "d/FOO.dp"},
      {"removed", [] { return unlink("d/FOO.dp") == 0 && unlink("d/Foo.Dp") == 0; },
       "d/FOO.DP", nullptr},
      {"the directory replaced by another of its name",
       [&] {
         return fs::remove_all(dir.path() / "d") > 0 &&
                fs::create_directory(dir.path() / "d") && in_a_child("d/Foo.DP");
       },
       "d/FOO.DP", "d/Foo.DP"},
      {"a directory made", [] { return mkdir("d/SUB", 0755) == 0; }, "D/sub", "d/SUB"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(step.change());
    std::string path;
    SetLastError(0);
    if (step.found == nullptr) {
      EXPECT_EQ(ResolveName(step.name, NameUse::kExisting, &path), 0) << path;
      EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    } else {
      EXPECT_EQ(ResolveName(step.name, NameUse::kExisting, &path), 1);
      EXPECT_EQ(path, step.found);
    }
  }
}

TEST(SpecialFiles, NoNameIsReservedForADevice) {
  for (const char* name : {"NUL", "nul.dp", "CON.DP", "COM1", "lpt9.txt"}) {
    EXPECT_EQ(IsReservedDeviceName(name), 0) << name;
  }
}

}  // namespace
}  // namespace vx::plat
