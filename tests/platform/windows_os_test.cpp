// What is particular to the Windows implementation of the platform layer:
// the command-line splitting, and the operations the program relies on for
// more than the raw system call gives (the replacing copy, flushing a
// read-only file, message texts, whole-file reads and writes in binary).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

#include <windows.h>

#include "platform/windows/command_line.h"
#include "platform/windows_file_link.h"
#include "support/scratch_dir.h"

namespace vx::plat {
namespace {

using Names = std::vector<std::string>;

// ---------------------------------------------------------------------------
// Command-line splitting

// The cases are written in ASCII, which widens byte for byte.
std::wstring Widen(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Sizes are asserted first, so the loop never indexes past either vector. The wide texts are
// compared as a bool, so the message shows the narrow expected text and the argument's index.
void ExpectSplit(const char* line, const Names& expected) {
  SCOPED_TRACE(line);
  const std::vector<WideArgument> got = SplitCommandLine(Widen(line).c_str());
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i].text == Widen(expected[i]))
        << "argument " << i << ", expected [" << expected[i] << "]";
  }
}

TEST(SplitCommandLine, FollowsTheRuntimeRules) {
  struct Case {
    const char* line;
    Names args;  // after the program name "v"
  };
  // The line is C source, so its escapes are halved: "v a\\\\\"b c\"" is the line v a\\"b c". Its
  // two backslashes (n = 1) give one backslash, and the quote opens a group, which yields a\b c.
  const Case cases[] = {
      {"v", {}},
      {"v   ", {}},
      {"v a b", {"a", "b"}},
      {"v \t a\t\tb \t", {"a", "b"}},
      // Quotes group and are dropped.
      {"v \"a b\" c", {"a b", "c"}},
      {"v \"*.DP\" *.DP", {"*.DP", "*.DP"}},
      {"v a\"b c\"d", {"ab cd"}},
      {"v \"\"", {""}},
      {"v \"\" x", {"", "x"}},
      {"v \"a b", {"a b"}},  // unterminated
      // Backslashes are literal unless a double quote follows.
      {"v C:\\dir\\*.DP \\\\server\\x", {"C:\\dir\\*.DP", "\\\\server\\x"}},
      {"v \"C:\\my dir\\\\\"", {"C:\\my dir\\"}},
      // 2n+1 backslashes: n of them and a literal quote.
      {"v a\\\"b", {"a\"b"}},
      {"v \\\"*.DP\\\"", {"\"*.DP\""}},
      {"v a\\\\\\\"b", {"a\\\"b"}},
      // 2n backslashes: n of them, and the quote groups.
      {"v a\\\\\"b c\"", {"a\\b c"}},
      {"v a\\\\\\\\\"b\"", {"a\\\\b"}},
      // "" inside quotes is a literal quote and the quoting goes on.
      {"v \"a\"\"b c\"", {"a\"b c"}},
      {"v \"\"\"\"", {"\""}},
      {"v -s 3 \"-nologo\"", {"-s", "3", "-nologo"}},
  };
  // SplitCommandLine returns the program name as its first argument, so each expected list is
  // prefixed with "v".
  for (const Case& c : cases) {
    Names all{"v"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    ExpectSplit(c.line, all);
  }
}

TEST(SplitCommandLine, ProgramNameTakesQuotesButNoBackslashRule) {
  ExpectSplit("\"C:\\Program Files\\vextor.exe\" -x",
              {"C:\\Program Files\\vextor.exe", "-x"});
  // A backslash before a quote in the program name stays a backslash.
  ExpectSplit("\"C:\\tools\\\"vextor.exe a", {"C:\\tools\\vextor.exe", "a"});
  // A tab ends the program name just as a blank does.
  ExpectSplit("vextor.exe\ta", {"vextor.exe", "a"});
  // An empty line still yields one argument, an empty program name, while a null line yields none.
  ExpectSplit("", {""});
  EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

// "/?" asks for the usage as the first argument only, quoted or not.
TEST(CommandArguments, SlashQuestionMarkFirstAsksForTheUsage) {
  struct Case {
    const wchar_t* line;
    std::vector<bool> asks;  // for each argument, the program's name first
  };
  // Only an exact "/?" in first place after the program name asks. A second "/?", "/?x", "//?" and
  // a "/?" that is itself the program name do not.
  const Case cases[] = {
      {L"v /?", {false, true}},
      {L"v \"/?\" x", {false, true, false}},
      {L"v /? /?", {false, true, false}},
      {L"v -x /?", {false, false, false}},
      {L"v -? /?x //?", {false, false, false, false}},
      {L"/? x", {false, false}},
  };
  for (const Case& c : cases) {
    const std::vector<Argument> args = CommandArguments(c.line);
    ASSERT_EQ(args.size(), c.asks.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
      EXPECT_EQ(args[i].asks_for_usage, c.asks[i]) << i;
    }
  }
}

TEST(CommandArguments, AgreeWithTheRuntimeOnThisProgramsCommandLine) {
  // __argc and __argv are the runtime's own split of this process's line, so both splits must
  // agree on every argument and mark none unrepresentable.
  const std::vector<Argument> args = GetCommandArguments(__argc, __argv);
  ASSERT_EQ(args.size(), static_cast<std::size_t>(__argc));
  for (int i = 0; i < __argc; ++i) {
    EXPECT_EQ(args[static_cast<std::size_t>(i)].text, __argv[i]) << i;
    EXPECT_FALSE(args[static_cast<std::size_t>(i)].unrepresentable) << i;
  }
}

// ---------------------------------------------------------------------------
// Files

// Entries of the scratch directory other than `expected`: left-overs.
Names Leftovers(const test::ScratchDir& dir, const std::string& subdir,
                const Names& expected) {
  // For each listed name, expected is scanned in full. An empty result means that no temporary or
  // stray file was left in that directory.
  Names extra;
  for (const std::string& name : dir.List(subdir)) {
    bool known = false;
    for (const std::string& e : expected) known = known || e == name;
    if (!known) extra.push_back(name);
  }
  return extra;
}

TEST(ReplaceFileContents, ReplacesAndKeepsTheTargetsAttributesAndCreationTime) {
  test::ScratchDir dir;
  // CR LF, a NUL and 150000 Ctrl-Z bytes make any text-mode copy, or one that stops at NUL or
  // Ctrl-Z, differ from the source.
  std::string contents("[BOXES]\r\nA=2.00,4.00\r\n");
  contents.push_back('\0');
  contents.append(150000, '\x1a');  // Ctrl-Z, text-mode end of file
  dir.Write("work.tmp", contents);
  dir.Write("FOO.DP", "old contents, longer than nothing");
  ASSERT_EQ(SetFileAttributesA("FOO.DP", FILE_ATTRIBUTE_HIDDEN), 1);
  // Made on 1 January 2001, long before the replacement.
  const ::FILETIME made{0x5A0C4000u, 0x01C07385u};
  {
    // The handle only needs FILE_WRITE_ATTRIBUTES. With null access and write times, SetFileTime
    // leaves those two times unchanged.
    const HANDLE file = ::CreateFileA("FOO.DP", FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(::SetFileTime(file, &made, nullptr, nullptr));
    ::CloseHandle(file);
  }
  ::WIN32_FILE_ATTRIBUTE_DATA before;
  ASSERT_TRUE(::GetFileAttributesExA("FOO.DP", GetFileExInfoStandard, &before));
  // The later check on the creation time only means something if the file system kept the time set
  // here.
  const bool kept_creation_time =
      before.ftCreationTime.dwLowDateTime == made.dwLowDateTime &&
      before.ftCreationTime.dwHighDateTime == made.dwHighDateTime;

  ASSERT_EQ(ReplaceFileContents("work.tmp", "FOO.DP"), 1);
  EXPECT_EQ(dir.Read("FOO.DP"), contents);
  // The source is copied, not moved: work.tmp still holds the same bytes.
  EXPECT_EQ(dir.Read("work.tmp"), contents);
  EXPECT_EQ(GetFileAttributesA("FOO.DP") & FILE_ATTRIBUTE_HIDDEN,
            FILE_ATTRIBUTE_HIDDEN);
  // Where the file system keeps creation times (Wine on a Linux file system
  // does not), the replaced file keeps its own.
  if (kept_creation_time) {
    ::WIN32_FILE_ATTRIBUTE_DATA replaced;
    ASSERT_TRUE(::GetFileAttributesExA("FOO.DP", GetFileExInfoStandard, &replaced));
    EXPECT_EQ(replaced.ftCreationTime.dwLowDateTime, made.dwLowDateTime);
    EXPECT_EQ(replaced.ftCreationTime.dwHighDateTime, made.dwHighDateTime);
  }
  EXPECT_EQ(Leftovers(dir, ".", {"FOO.DP", "work.tmp"}), Names{});
}

TEST(ReplaceFileContents, WritesBesideATargetInAnotherDirectory) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "data");
  dir.Write("work.tmp", "new");
  dir.Write("data/foo.dp", "old");
  // The same file is spelled with backslashes, with slashes, and with ".\" and another case. It is
  // reset to "old" each time so that every replacement shows.
  for (const char* target : {"data\\foo.dp", "data/foo.dp", ".\\data\\FOO.DP"}) {
    SCOPED_TRACE(target);
    dir.Write("data/foo.dp", "old");
    ASSERT_EQ(ReplaceFileContents("work.tmp", target), 1);
    EXPECT_EQ(dir.Read("data/foo.dp"), "new");
    // Nothing extra in "data" means any temporary was made beside the target and then removed.
    EXPECT_EQ(Leftovers(dir, "data", {"foo.dp"}), Names{});
    EXPECT_EQ(Leftovers(dir, ".", {"data", "work.tmp"}), Names{});
  }
}

TEST(ReplaceFileContents, FailureLeavesTheTargetUntouched) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "adir");
  dir.Write("work.tmp", "new");
  dir.Write("FOO.DP", "old");
  dir.Write("RO.DP", "read-only");
  ASSERT_EQ(SetFileAttributesA("RO.DP", FILE_ATTRIBUTE_READONLY), 1);
  struct Case {
    const char* source;
    const char* target;
    DWORD code;
  };
  // A directory and a read-only file as target both give ERROR_ACCESS_DENIED. After every case,
  // both files and both directories must hold exactly what they held before.
  const Case cases[] = {
      {"missing.tmp", "FOO.DP", ERROR_FILE_NOT_FOUND},
      {"work.tmp", "missing.dp", ERROR_FILE_NOT_FOUND},
      {"work.tmp", "nodir\\FOO.DP", ERROR_PATH_NOT_FOUND},
      {"work.tmp", "adir", ERROR_ACCESS_DENIED},
      {"work.tmp", "RO.DP", ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    SetLastError(0);
    EXPECT_EQ(ReplaceFileContents(c.source, c.target), 0);
    EXPECT_EQ(GetLastError(), c.code);
    EXPECT_EQ(dir.Read("FOO.DP"), "old");
    EXPECT_EQ(dir.Read("RO.DP"), "read-only");
    EXPECT_EQ(Leftovers(dir, ".", {"FOO.DP", "RO.DP", "adir", "work.tmp"}),
              Names{});
    EXPECT_EQ(dir.List("adir"), Names{});
  }
  EXPECT_EQ(GetFileAttributesA("RO.DP") & FILE_ATTRIBUTE_READONLY,
            FILE_ATTRIBUTE_READONLY);
  // The bit is cleared so the file can be deleted again.
  SetFileAttributesA("RO.DP", FILE_ATTRIBUTE_NORMAL);
}

TEST(ReplaceFileContents, ReplacesTheFileALinkReachesAndKeepsTheLink) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "data");
  dir.Write("work.tmp", "new");
  dir.Write("data/real.dp", "old");
  dir.Write("data/ro.dp", "read-only");
  // The links are declared after dir, so they are destroyed first, while the files they point to
  // still exist, as FileLink requires.
  const test::FileLink foo("FOO.DP", "data/real.dp");
  const test::FileLink read_only("RO.DP", "data/ro.dp");
  // If the link could not be made, the test stops here with the reason.
  ASSERT_EQ(foo.error(), "");
  ASSERT_EQ(read_only.error(), "");
  // The read-only bit goes on the file the link reaches, not on the link.
  ASSERT_EQ(SetFileAttributesA("data/ro.dp", FILE_ATTRIBUTE_READONLY), 1);

  ASSERT_EQ(ReplaceFileContents("work.tmp", "FOO.DP"), 1);
  EXPECT_EQ(dir.Read("data/real.dp"), "new");
  // The replacement was made beside the file, not beside the link.
  EXPECT_EQ(Leftovers(dir, "data", {"real.dp", "ro.dp"}), Names{});
  EXPECT_EQ(Leftovers(dir, ".", {"FOO.DP", "RO.DP", "data", "work.tmp"}),
            Names{});
  // Still a link: what the file holds shows through it.
  ASSERT_EQ(WriteWholeFile("data/real.dp", "changed"), 1);
  EXPECT_EQ(dir.Read("FOO.DP"), "changed");

  // The file's attributes count, not the link's.
  SetLastError(0);
  // The attempt fails because the file behind RO.DP is read-only, and neither name shows a change.
  EXPECT_EQ(ReplaceFileContents("work.tmp", "RO.DP"), 0);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(dir.Read("data/ro.dp"), "read-only");
  EXPECT_EQ(dir.Read("RO.DP"), "read-only");
  SetFileAttributesA("data/ro.dp", FILE_ATTRIBUTE_NORMAL);
}

TEST(FlushFileToDisk, FlushesAReadOnlyFileAndKeepsItReadOnly) {
  test::ScratchDir dir;
  dir.Write("plain.dp", "a");
  dir.Write("backup.dp", "b");
  // The archive bit is set too, so the comparison below checks that the flush leaves every
  // attribute bit as it found it.
  ASSERT_EQ(SetFileAttributesA("backup.dp", FILE_ATTRIBUTE_READONLY |
                                                FILE_ATTRIBUTE_ARCHIVE), 1);
  const DWORD before = GetFileAttributesA("backup.dp");
  EXPECT_EQ(FlushFileToDisk("plain.dp"), 1);
  EXPECT_EQ(FlushFileToDisk("backup.dp"), 1);
  EXPECT_EQ(GetFileAttributesA("backup.dp"), before);
  EXPECT_EQ(dir.Read("backup.dp"), "b");
  SetLastError(0);
  // A missing file is reported as such, not as a denied access.
  EXPECT_EQ(FlushFileToDisk("missing.dp"), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SetFileAttributesA("backup.dp", FILE_ATTRIBUTE_NORMAL);
}

TEST(Attributes, RoundTrip) {
  test::ScratchDir dir;
  dir.Write("FOO.DP", "x");
  // The archive bit is the file system's to keep (Wine sets it on every
  // file); the others are the caller's.
  const DWORD kCallers = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  const DWORD cases[] = {
      FILE_ATTRIBUTE_READONLY,
      FILE_ATTRIBUTE_HIDDEN,
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_NORMAL,
  };
  for (const DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    ASSERT_EQ(SetFileAttributesA("FOO.DP", attributes), 1);
    // The file is written as "FOO.DP" and read back as "foo.dp", so the lookup must ignore case.
    // For FILE_ATTRIBUTE_NORMAL the masked expectation is 0, so both bits must be clear.
    const DWORD got = GetFileAttributesA("foo.dp");
    EXPECT_EQ(got & kCallers, attributes & kCallers);
    EXPECT_EQ(got & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
  SetLastError(0);
  EXPECT_EQ(GetFileAttributesA("missing.dp"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SetFileAttributesA("missing.dp", FILE_ATTRIBUTE_NORMAL), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ReservedDeviceNames, AreTheDevicesInAnyCaseWithAnyExtension) {
  // A device name counts in any case, with any extension, a trailing colon, a blank before the
  // dot, or any directory part. It does not count as a directory itself ("NUL\A.DP"), behind a dot
  // ("A.NUL"), as COM0 or COM10, or inside a longer word.
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"NUL", true},          {"nul.dp", true},
      {"Con.DP", true},       {"aux.txt", true},
      {"PRN", true},          {"COM1.DP", true},
      {"com9", true},         {"LPT1.dp", true},
      {"lpt9.x.y", true},     {"COM1 .DP", true},
      {"NUL:", true},         {"sub\\CON.DP", true},
      {"C:\\data/AUX.dp", true},  {"C:PRN", true},
      {"NULL.DP", false},     {"COM0.DP", false},
      {"COM10", false},       {"LPT.DP", false},
      {"CONSOLE.DP", false},  {"XNUL.DP", false},
      {"A.NUL", false},       {"NUL\\A.DP", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsReservedDeviceName(c.name), c.device ? 1 : 0) << c.name;
  }
}

TEST(CopyFile, TakesTheReadOnlyAttributeAlong) {
  // The backup of a read-only profile is read-only too; the transaction's
  // flush of it must cope (see FlushFileToDisk above).
  test::ScratchDir dir;
  dir.Write("FOO.DP", "x");
  ASSERT_EQ(SetFileAttributesA("FOO.DP", FILE_ATTRIBUTE_READONLY), 1);
  ASSERT_EQ(CopyFileA("FOO.DP", "FOO.Z1.DP", 1), 1);
  EXPECT_EQ(GetFileAttributesA("FOO.Z1.DP") & FILE_ATTRIBUTE_READONLY,
            FILE_ATTRIBUTE_READONLY);
  // Both bits are cleared so that the original and the copy can be deleted.
  SetFileAttributesA("FOO.DP", FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA("FOO.Z1.DP", FILE_ATTRIBUTE_NORMAL);
}

TEST(WholeFile, ReadsAndWritesEveryByteInPlace) {
  test::ScratchDir dir;
  // CR LF, a lone LF, a lone CR, Ctrl-Z and NUL must all survive a binary round trip. FOO.DP is
  // made first because WriteWholeFile does not create files.
  std::string contents("a\r\nb\nc\rd\x1a");
  contents.push_back('\0');
  contents.append(200000, 'z');  // more than one chunk
  dir.Write("FOO.DP", "x");
  ASSERT_EQ(WriteWholeFile("FOO.DP", contents), 1);
  std::string read;
  ASSERT_EQ(ReadWholeFile("foo.dp", &read), 1);
  EXPECT_EQ(read, contents);
  // A shorter text leaves nothing of the longer one behind.
  ASSERT_EQ(WriteWholeFile("FOO.DP", "short\r\n"), 1);
  EXPECT_EQ(dir.Read("FOO.DP"), "short\r\n");
  ASSERT_EQ(WriteWholeFile("FOO.DP", ""), 1);
  EXPECT_EQ(dir.Read("FOO.DP"), "");
}

TEST(WholeFile, MissingFileIsReportedAndNotCreated) {
  test::ScratchDir dir;
  // The sentinel shows that a failed read leaves the output as it was.
  std::string read = "untouched";
  SetLastError(0);
  EXPECT_EQ(ReadWholeFile("missing.dp", &read), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(read, "untouched");
  SetLastError(0);
  // WriteWholeFile only writes existing files: a missing one is reported and never created.
  EXPECT_EQ(WriteWholeFile("missing.dp", "x"), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(dir.Exists("missing.dp"));
}

TEST(TempFileName, IsTheSystemsNameInTheGivenDirectory) {
  test::ScratchDir dir;
  char first[MAX_NAME] = {};
  char second[MAX_NAME] = {};
  ASSERT_NE(GetTempFileNameA(".", "QTV", 0, first), 0u);
  ASSERT_NE(GetTempFileNameA(".", "QTV", 0, second), 0u);
  EXPECT_STRNE(first, second);
  for (const std::string path : {first, second}) {
    SCOPED_TRACE(path);
    // The name comes back as ".\QTV…", so substr(2) is the name inside the scratch directory, and
    // the file already exists, empty.
    EXPECT_EQ(path.rfind(".\\QTV", 0), 0u);
    EXPECT_TRUE(dir.Exists(path.substr(2)));
    EXPECT_EQ(dir.Read(path.substr(2)), "");
    EXPECT_EQ(DeleteFileA(path.c_str()), 1);
  }
}

// ---------------------------------------------------------------------------
// Error values and texts

TEST(LastError, IsTheThreadsValue) {
  // The value is set and read on the same thread, then reset to success, which must read back as
  // such too.
  SetLastError(1234);
  EXPECT_EQ(GetLastError(), 1234u);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST(SystemMessage, TextForACodeEndsInOneLineEnd) {
  char text[512];
  // The 'x' fill makes a missing terminator show as a strlen that differs from the returned
  // length.
  std::memset(text, 'x', sizeof text);
  const DWORD length = GetSystemMessage(ERROR_FILE_NOT_FOUND, text, sizeof text);
  ASSERT_GT(length, 1u);
  EXPECT_EQ(std::strlen(text), length);
  // The text must end in exactly one '\n' with no '\r' anywhere.
  EXPECT_EQ(text[length - 1], '\n');
  EXPECT_EQ(std::strchr(text, '\r'), nullptr) << text;
}

TEST(SystemMessage, NoTextOrNoRoomGivesZero) {
  char text[512] = "previous";
  // The test expects no text for this code, and the buffer must be emptied instead of keeping
  // "previous".
  EXPECT_EQ(GetSystemMessage(0x20001234u, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
  char tiny[4] = "abc";
  // Four bytes cannot hold the text, so the result is 0 and an empty string, never a cut-off
  // message. A size of 0 also gives 0.
  EXPECT_EQ(GetSystemMessage(ERROR_FILE_NOT_FOUND, tiny, sizeof tiny), 0u);
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(GetSystemMessage(ERROR_FILE_NOT_FOUND, tiny, 0), 0u);
}

}  // namespace
}  // namespace vx::plat
