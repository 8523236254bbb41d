// Who may update a profile and what an update keeps of its permissions and
// attributes, through the built program run as an ordinary user; and runs
// that meet on one profile: none loses another's update, and a killed one
// keeps nobody waiting. The cases of POSIX permissions, users and locks are
// skipped for a Windows build.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/backup_names.h"
#include "support/one_box_profile.h"
#include "support/posix_tools.h"
#include "support/run_program.h"
#include "support/scratch_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using test::BackupsIn;

using test::kCompanion;
using test::kOnce;
using test::kProfile;
const std::string kListing = "TANK.DP:\n" + test::kListing;

const test::ProgramRunner& Program() {
  static const test::ProgramRunner runner(VEXTOR_DEFAULT_PROGRAM);
  return runner;
}

// A profile large enough that a run takes a while: `count` boxes, each
// with the six values `values`.
std::string ManyBoxes(int count, const std::string& values) {
  std::string text = "[BOXES]\n";
  for (int box = 0; box < count; ++box) {
    const std::string number = std::to_string(box);
    text += "Box" + number + "=part " + number + "," + values + "\n";
  }
  return text;
}

constexpr int kManyBoxes = 60000;
const std::string kBig = ManyBoxes(kManyBoxes, "1,2,3,4,5,6");
const std::string kBigOnce = ManyBoxes(kManyBoxes, "2.00,4.00,6.00,8.00,10.00,12.00");
const std::string kBigTwice = ManyBoxes(kManyBoxes, "4.00,8.00,12.00,16.00,20.00,24.00");

unsigned ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_uid;
}

// The backups of TANK.DP in `dir`'s `subdir`, with their contents.
std::vector<std::string> BackupContents(const test::ScratchDir& dir,
                                        const std::string& subdir = ".") {
  std::vector<std::string> contents;
  for (const std::string& name : BackupsIn(dir.List(subdir), "TANK", ".DP")) {
    contents.push_back(dir.Read(subdir + "/" + name));
  }
  return contents;
}

// Waits up to 20 seconds for `run` to write `text` on standard error.
bool WaitForMessage(const test::BackgroundRun& run, const std::string& text) {
  for (int i = 0; i < 2000; ++i) {
    if (run.ErrorSoFar().find(text) != std::string::npos) return true;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  return false;
}

const char kWaiting[] = "Dbg: TANK.DP is in use by another run; waiting.\n";

// An ordinary user runs the program in a directory everyone may write, on
// profiles that root made.
class PosixPermissions : public test::WithTestUser {
 protected:
  void SetUp() override {
    if (Program().IsWindowsBuild()) {
      GTEST_SKIP() << "POSIX permissions, users and extended attributes";
    }
    test::WithTestUser::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::permissions(dir_.path(), fs::perms::all);
    copy_ = std::make_unique<test::ProgramCopy>(Program().program());
  }

  test::ProgramRun RunAs(bool as_user, const Names& arguments) {
    if (!as_user) return Program().Run(arguments, dir_.path());
    return Program().Through(user().Wrapper(), copy_->path()).Run(arguments, dir_.path());
  }

  std::string Tool(const std::string& command) {
    return test::Shell("cd '" + dir_.path().string() + "' && " + command);
  }

  test::ScratchDir dir_;
  std::unique_ptr<test::ProgramCopy> copy_;
};

// The profile's access control list and extended attributes stay, and its
// backup gets them too; the group, which may only read, gains nothing,
// though its permission bits show the list's mask. What an ordinary user
// may not set (trusted.*) only root keeps.
TEST_F(PosixPermissions, AccessListAndAttributesAreKeptAndTheGroupGainsNothing) {
  for (const bool as_user : {false, true}) {
    SCOPED_TRACE(as_user ? "as an ordinary user" : "as root");
    for (const std::string& name : dir_.List()) fs::remove_all(dir_.path() / name);
    dir_.Write("TANK.DP", kProfile);
    fs::permissions(dir_.path() / "TANK.DP", fs::perms(0644));
    Tool("setfacl -m u:" + std::to_string(user().uid()) + ":rw TANK.DP");
    Tool("setfattr -n user.note -v hello TANK.DP");
    Tool("setfattr -n trusted.note -v root TANK.DP");
    const std::string list = Tool("getfacl --omit-header --numeric TANK.DP");
    ASSERT_NE(list.find("group::r--"), std::string::npos) << list;

    const test::ProgramRun run = RunAs(as_user, {"-nologo", "TANK.DP"});

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.out, kListing);
    EXPECT_EQ(dir_.Read("TANK.DP"), kOnce);
    const Names backups = BackupsIn(dir_.List(), "TANK", ".DP");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(dir_.Read(backups[0]), kProfile);
    for (const std::string& name : {std::string("TANK.DP"), backups[0]}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Tool("getfacl --omit-header --numeric " + name), list);
      EXPECT_EQ(ModeOf(dir_.path() / name), 0664u);
      const std::string attributes = Tool("getfattr -d -m '^(user|trusted)\\.' " + name);
      EXPECT_NE(attributes.find("user.note=\"hello\""), std::string::npos) << attributes;
      EXPECT_EQ(attributes.find("trusted.note=\"root\"") != std::string::npos, !as_user)
          << attributes;
    }
  }
}

// A profile the user may not write is refused before anything is made: no
// backup, no work file, the profile and its owner as they were. A read-only
// profile of the user's own is updated and read-only again. Looking needs
// no more than reading.
TEST_F(PosixPermissions, AProfileTheUserMayNotWriteIsRefused) {
  const struct {
    const char* what;
    unsigned mode;
    bool users_own;
    bool list_lets_user_write;
    bool view_only;
    bool refused;
  } cases[] = {
      {"root's, others may only read", 0644, false, false, false, true},
      {"root's, read-only", 0444, false, false, false, true},
      {"root's, its list lets the user write", 0644, false, true, false, false},
      {"root's, its owner may only read, its list lets the user write", 0464,
       false, true, false, false},
      {"the user's own, read-only", 0444, true, false, false, false},
      {"root's, others may only read, listed only", 0644, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : dir_.List()) fs::remove_all(dir_.path() / name);
    dir_.Write("TANK.DP", kProfile);
    dir_.Write("TANK.CDP", kCompanion);
    const fs::path profile = dir_.path() / "TANK.DP";
    ASSERT_EQ(chown(profile.c_str(), c.users_own ? user().uid() : 0, 0), 0);
    fs::permissions(profile, fs::perms(c.mode));
    if (c.list_lets_user_write) {
      Tool("setfacl -m u:" + std::to_string(user().uid()) + ":rw TANK.DP");
    }
    const Names before = dir_.List();
    const uid_t owner = OwnerOf(profile);
    const unsigned mode = ModeOf(profile);

    const test::ProgramRun run =
        RunAs(true, c.view_only ? Names{"-nologo", "-x", "-v", "TANK.DP"}
                                : Names{"-nologo", "-x", "TANK.DP"});

    if (c.refused) {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "ERROR:5  Processing failed for TANK.DP\n");
      EXPECT_NE(run.err.find("Dbg: ERROR:5  Cannot acquire file for update.\n"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(dir_.List(), before);
      EXPECT_EQ(dir_.Read("TANK.DP"), kProfile);
      EXPECT_EQ(OwnerOf(profile), owner);
      EXPECT_EQ(ModeOf(profile), mode);
    } else if (c.view_only) {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_EQ(run.out, "TANK.DP:\n  Box1 = hull,1,2,3,4,5,6\n");
      EXPECT_EQ(dir_.List(), before);
    } else {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_EQ(run.out, kListing);
      EXPECT_EQ(dir_.Read("TANK.DP"), kOnce);
      EXPECT_EQ(BackupContents(dir_), std::vector<std::string>{kProfile});
      EXPECT_FALSE(dir_.Exists("TANK.CDP"));
      EXPECT_EQ(ModeOf(profile), mode);
    }
  }
}

// Looking changes nothing and makes nothing, so it needs nothing but the
// right to read: a read-only profile of root's in a folder the user may not
// write is listed.
TEST_F(PosixPermissions, ViewOnlyNeedsNothingButTheRightToRead) {
  fs::create_directory(dir_.path() / "locked");
  dir_.Write("locked/TANK.DP", kProfile);
  dir_.Write("locked/TANK.CDP", kCompanion);
  fs::permissions(dir_.path() / "locked/TANK.DP", fs::perms(0444));
  fs::permissions(dir_.path() / "locked", fs::perms(0755));

  const test::ProgramRun run =
      Program().Through(user().Wrapper(), copy_->path())
          .Run({"-nologo", "-v", "TANK.DP"}, dir_.path() / "locked");

  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "TANK.DP:\n  Box1 = hull,1,2,3,4,5,6\n");
  EXPECT_EQ(dir_.List("locked"), (Names{"TANK.CDP", "TANK.DP"}));
  EXPECT_EQ(ModeOf(dir_.path() / "locked/TANK.DP"), 0444u);
}

// No set-user-ID or set-group-ID bit passes to a file of another owner than
// the profile's: root's backup of a user's program is no program of root's,
// and a user who may write someone else's set-ID profile does not make it
// set-ID to themself. Where the owner (and group) stay, the bits stay.
TEST_F(PosixPermissions, NoSetIdBitPassesToAnotherOwner) {
  const struct {
    const char* what;
    unsigned mode;
    bool users_profile;  // else root's
    bool as_user;        // else root runs it
    unsigned new_mode;
    unsigned backup_mode;
  } cases[] = {
      {"root on the user's set-user-ID profile", 04755, true, false, 04755, 0755},
      {"root on the user's set-group-ID profile", 02755, true, false, 02755, 0755},
      {"the user on root's set-user-ID profile everyone may write", 06777, false,
       true, 0777, 0777},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : dir_.List()) fs::remove_all(dir_.path() / name);
    dir_.Write("TANK.DP", kProfile);
    const fs::path profile = dir_.path() / "TANK.DP";
    const uid_t owner = c.users_profile ? user().uid() : 0;
    ASSERT_EQ(chown(profile.c_str(), owner, c.users_profile ? user().gid() : 0), 0);
    ASSERT_EQ(chmod(profile.c_str(), c.mode), 0);
    const uid_t runner = c.as_user ? user().uid() : 0;

    const test::ProgramRun run = RunAs(c.as_user, {"-nologo", "TANK.DP"});

    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(dir_.Read("TANK.DP"), kOnce);
    EXPECT_EQ(OwnerOf(profile), c.as_user ? runner : owner);
    EXPECT_EQ(ModeOf(profile), c.new_mode);
    const Names backups = BackupsIn(dir_.List(), "TANK", ".DP");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(OwnerOf(dir_.path() / backups[0]), runner);
    EXPECT_EQ(ModeOf(dir_.path() / backups[0]), c.backup_mode);
  }
}

// Another user who may rename entries of the profile's folder (it is
// theirs) keeps putting symbolic links to a file of root's in the place of
// every work file and backup they see, while root rescales the profiles
// there. Root's file stays as it was, and each profile is either rescaled or
// reported failed and left as it was.
TEST_F(PosixPermissions, ARaceToRedirectTheWorkFileWritesNothingElsewhere) {
  constexpr int kProfiles = 200;
  test::ScratchDir root_only;
  root_only.Write("SECRET", "root's own\n");
  fs::permissions(root_only.path(), fs::perms(0755));
  const fs::path secret = root_only.path() / "SECRET";
  fs::create_directory(dir_.path() / "shared");
  const fs::path shared = dir_.path() / "shared";
  Names arguments = {"-nologo"};
  for (int i = 0; i < kProfiles; ++i) {
    const std::string name = "P" + std::to_string(i) + ".DP";
    dir_.Write("shared/" + name, kProfile);
    arguments.push_back(name);
  }
  ASSERT_EQ(chown(shared.c_str(), user().uid(), user().gid()), 0);

  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  const pid_t attacker = fork();
  if (attacker == 0) {
    close(stop[1]);
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    if (!user().Become()) _exit(2);
    char byte;
    for (long moved = 0; read(stop[0], &byte, 1) < 0;) {
      DIR* folder = opendir(shared.c_str());
      if (folder == nullptr) _exit(3);
      while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        const bool work = name.rfind("QTV", 0) == 0;
        const bool backup = name.find(".Z") != std::string::npos;
        if ((!work && !backup) || entry->d_type == DT_LNK) continue;
        const std::string from = (shared / name).string();
        const std::string away = (shared / ("gone" + std::to_string(moved++))).string();
        if (rename(from.c_str(), away.c_str()) == 0) {
          symlink(secret.c_str(), from.c_str());
        }
      }
      closedir(folder);
    }
    _exit(0);
  }
  close(stop[0]);
  const test::ProgramRun run = Program().Run(arguments, shared);
  close(stop[1]);
  int status = 0;
  waitpid(attacker, &status, 0);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(root_only.Read("SECRET"), "root's own\n");
  int failed = 0;
  for (int i = 0; i < kProfiles; ++i) {
    const std::string name = "P" + std::to_string(i) + ".DP";
    const std::string now = dir_.Read("shared/" + name);
    const bool reported =
        run.out.find("Processing failed for " + name + "\n") != std::string::npos;
    EXPECT_TRUE(now == (reported ? kProfile : kOnce))
        << name << (reported ? " failed" : "") << ": " << now;
    if (reported) ++failed;
  }
  EXPECT_EQ(run.status, failed > 0 ? 1 : 0) << run.out;
  std::printf("%d of %d profiles refused while their work file was taken away\n",
              failed, kProfiles);
}

// Two runs on one profile started close together: whichever takes it
// first, the other waits, so the profile is scaled twice and each run
// leaves a backup of what it found. On Windows the system's replacement
// moves the old profile aside for a moment before the new one takes its
// name: a second run that looks the profile up in that moment finds none
// and fails it with 2, changing nothing. No update is lost either way.
TEST(Concurrency, TwoRunsOnOneProfileBothCount) {
  test::ScratchDir dir;
  fs::create_directory(dir.path() / "data");
  dir.Write("data/TANK.DP", kBig);

  test::BackgroundRun first = Program().Start({"-nologo", "TANK.DP"},
                                              dir.path() / "data", dir.path() / "first");
  const timespec pause{0, 100 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  test::BackgroundRun second = Program().Start({"-nologo", "TANK.DP"},
                                               dir.path() / "data", dir.path() / "second");
  const test::ProgramRun first_run = first.Wait();
  const test::ProgramRun second_run = second.Wait();

  EXPECT_EQ(first_run.status, 0) << first_run.out << first_run.err;
  std::vector<std::string> backups = BackupContents(dir, "data");
  std::sort(backups.begin(), backups.end(),
            [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  const bool second_found_none =
      Program().IsWindowsBuild() && second_run.status == 1 &&
      second_run.out == "ERROR:2  Processing failed for TANK.DP\n";
  if (second_found_none) {
    std::printf("the second run met the system's replacement and found no profile\n");
    EXPECT_TRUE(dir.Read("data/TANK.DP") == kBigOnce) << "not scaled once";
    EXPECT_EQ(backups, std::vector<std::string>{kBig});
    EXPECT_EQ(dir.List("data").size(), 2u) << "a work file is left";
    return;
  }
  EXPECT_EQ(second_run.status, 0) << second_run.out << second_run.err;
  EXPECT_TRUE(dir.Read("data/TANK.DP") == kBigTwice) << "not scaled twice";
  ASSERT_EQ(backups.size(), 2u);
  EXPECT_TRUE(backups[0] == kBig && backups[1] == kBigOnce)
      << "the backups are not of the original and of the once scaled profile";
  EXPECT_EQ(dir.List("data").size(), 3u) << "a work file is left";
}

class PosixGuard : public testing::Test {
 protected:
  void SetUp() override {
    if (Program().IsWindowsBuild()) GTEST_SKIP() << "POSIX locks and signals";
    fs::create_directory(dir_.path() / "data");
  }
  test::BackgroundRun Start(const std::string& output) {
    return Program().Start({"-nologo", "-x", "TANK.DP"}, dir_.path() / "data",
                           dir_.path() / output);
  }
  test::ScratchDir dir_;
};

// A profile that another program holds (a lock of the kind the program
// takes) keeps the run waiting, and the run changes nothing until it gets
// the profile.
TEST_F(PosixGuard, ARunWaitsForAHeldProfileAndChangesNothingMeanwhile) {
  dir_.Write("data/TANK.DP", kProfile);
  const int held = open((dir_.path() / "data/TANK.DP").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  test::BackgroundRun run = Start("run");
  const bool waited = WaitForMessage(run, kWaiting);
  const Names meanwhile = dir_.List("data");
  const std::string contents = dir_.Read("data/TANK.DP");
  close(held);
  const test::ProgramRun result = run.Wait();

  EXPECT_TRUE(waited) << result.err;
  EXPECT_EQ(meanwhile, Names{"TANK.DP"});
  EXPECT_EQ(contents, kProfile);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir_.Read("data/TANK.DP"), kOnce);
  EXPECT_EQ(BackupContents(dir_, "data"), std::vector<std::string>{kProfile});
}

// A run stopped while it waits for a held profile ends with one line on
// standard error that says how far it got: the file before it was done,
// the held one and the one after it were not touched.
TEST_F(PosixGuard, AStoppedRunSaysHowFarItGot) {
  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& signal : signals) {
    SCOPED_TRACE(signal.name);
    const std::string data = std::string("data/") + signal.name;
    fs::create_directory(dir_.path() / data);
    for (const char* name : {"A.DP", "TANK.DP", "Z.DP"}) {
      dir_.Write(data + "/" + name, kProfile);
    }
    const int held =
        open((dir_.path() / data / "TANK.DP").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    test::BackgroundRun run =
        Program().Start({"-nologo", "-x", "A.DP", "TANK.DP", "Z.DP"},
                        dir_.path() / data, dir_.path() / signal.name);
    const bool waited = WaitForMessage(run, kWaiting);
    kill(run.pid(), signal.number);
    const test::ProgramRun result = run.Wait();
    close(held);

    EXPECT_TRUE(waited) << result.err;
    EXPECT_EQ(result.status, 128 + signal.number) << result.err;
    const std::string line = std::string("vextor: stopped by ") + signal.name +
                             " after 1 of 3 files; TANK.DP and the files "
                             "after it were not changed\n";
    EXPECT_TRUE(result.err.ends_with(line)) << result.err;
    EXPECT_EQ(result.err.find("vextor:"), result.err.rfind("vextor:"));
    EXPECT_EQ(dir_.Read(data + "/A.DP"), kOnce);
    EXPECT_EQ(dir_.Read(data + "/TANK.DP"), kProfile);
    EXPECT_EQ(dir_.Read(data + "/Z.DP"), kProfile);
    EXPECT_EQ(dir_.List(data).size(), 4u) << "more than the backup of A.DP";
  }
}

// A run killed while it holds the profile leaves nothing that keeps the
// next run waiting.
// Anyone who may read a profile may hold a lock on it (flock -s), for as
// long as they like: the run tells the user after about a second, gives the
// profile up after about thirty with 32, and goes on with the next file.
TEST_F(PosixGuard, AProfileHeldForeverFailsAfterAboutThirtySeconds) {
  dir_.Write("data/TANK.DP", kProfile);
  dir_.Write("data/NEXT.DP", kProfile);
  const int held = open((dir_.path() / "data/TANK.DP").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_SH), 0);

  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const test::ProgramRun run =
      Program().Run({"-nologo", "TANK.DP", "NEXT.DP"}, dir_.path() / "data");
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  close(held);

  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_EQ(run.out, "ERROR:20  Processing failed for TANK.DP\nNEXT.DP:\n" + test::kListing);
  EXPECT_EQ(run.err,
            "vextor: TANK.DP is in use by another program; waiting (Ctrl-C to stop)\n");
  EXPECT_EQ(dir_.Read("data/TANK.DP"), kProfile);
  EXPECT_EQ(dir_.Read("data/NEXT.DP"), kOnce);
  EXPECT_EQ(dir_.List("data").size(), 3u) << "a backup of the held profile";
  // It waited as long as it says, not a moment.
  EXPECT_GE(end.tv_sec - start.tv_sec, 25);
}

TEST_F(PosixGuard, AKilledRunKeepsNobodyWaiting) {
  dir_.Write("data/TANK.DP", kBig);
  test::BackgroundRun killed = Start("killed");
  // The backup is made while the profile is held, and the rescaling of so
  // many boxes takes a while after it.
  ASSERT_TRUE(WaitForMessage(killed, "Dbg: Backup file created:"));
  killed.Kill();
  const std::string left = dir_.Read("data/TANK.DP");

  test::BackgroundRun next = Start("next");
  const test::ProgramRun result = next.Wait();

  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find(kWaiting), std::string::npos);
  EXPECT_TRUE(dir_.Read("data/TANK.DP") == (left == kBig ? kBigOnce : kBigTwice))
      << "not scaled once more";
}

}  // namespace
}  // namespace vx
