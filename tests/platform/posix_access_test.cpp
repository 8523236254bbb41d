// What the POSIX layer keeps of a file's access rights and extended
// attributes when it copies or replaces it, and whom it lets replace a file.
// The cases of an ordinary user run in a forked child that becomes the test
// user; access control lists are set and read with setfacl and getfacl.
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "support/posix_tools.h"

namespace vx::plat {
namespace {

// A group that no one has but those the tests give it to.
constexpr gid_t kOtherGroup = 4242;

// The access control list of a file as getfacl shows it (numeric ids, no
// header): its permission bits when it has none.
std::string AccessList(const std::string& name) {
  return test::Shell("getfacl --omit-header --numeric '" + name + "'");
}

bool HasAccessList(const std::string& name) {
  return getxattr(name.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// An extended attribute's value, or "(none)".
std::string Attribute(const std::string& name, const char* attribute) {
  char value[256];
  const ssize_t size = getxattr(name.c_str(), attribute, value, sizeof value);
  return size < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(size));
}

void SetAttribute(const std::string& name, const char* attribute, const std::string& value) {
  ASSERT_EQ(setxattr(name.c_str(), attribute, value.data(), value.size(), 0), 0)
      << attribute;
}

struct stat StatusOf(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(stat(name.c_str(), &info), 0) << name;
  return info;
}

// Runs `body` in a forked child that has become `user` (with `groups`
// besides its own) and returns what `body` returned, 0 to 255.
int AsUser(const test::TestUser& user, const std::vector<gid_t>& groups,
           const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) _exit(user.Become(groups) ? body() & 0xFF : 255);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0 when `result` is success, else the last-error value.
int CodeOf(int result) { return result != 0 ? 0 : static_cast<int>(GetLastError()); }

// The profile every case starts from: readable by all, and written by the
// owner and, through an access control list, by the user 4242; the group
// may only read, though its permission bits show the list's mask (rw).
void MakeProfileWithList(const test::ScratchDir& dir, const std::string& name) {
  dir.Write(name, "[BOXES]\nBox1=hull,1,2,3,4,5,6\n");
  chmod(name.c_str(), 0644);
  test::Shell("setfacl -m u:4242:rw '" + name + "'");
  SetAttribute(name, "user.note", "hello");
  SetAttribute(name, "trusted.note", "for root only");
}

// Root's copies keep everything; trusted.* only root may read and set.
using KeptAttributes = test::WithTestUser;
using MayReplace = test::WithTestUser;

TEST_F(KeptAttributes, CopyAndReplacementKeepTheListAndEveryAttribute) {
  test::ScratchDir dir;
  MakeProfileWithList(dir, "FOO.DP");
  const std::string list = AccessList("FOO.DP");
  ASSERT_NE(list.find("user:4242:rw-"), std::string::npos) << list;
  ASSERT_NE(list.find("group::r--"), std::string::npos) << list;
  dir.Write("WORK.TMP", "new");

  ASSERT_EQ(CopyFileA("FOO.DP", "FOO.BAK", 1), 1);
  ASSERT_EQ(ReplaceFileContents("WORK.TMP", "FOO.DP"), 1);

  for (const std::string name : {"FOO.BAK", "FOO.DP"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AccessList(name), list);
    EXPECT_EQ(StatusOf(name).st_mode & 07777, 0664u);  // rw of the mask
    EXPECT_EQ(Attribute(name, "user.note"), "hello");
    EXPECT_EQ(Attribute(name, "trusted.note"), "for root only");  // root's to copy
  }
  EXPECT_EQ(dir.Read("FOO.DP"), "new");
}

// A new file takes the default list of its directory. The copy of a file
// without a list must not keep it: it could let others in.
TEST_F(KeptAttributes, NoListWhereTheOriginalHasNone) {
  test::ScratchDir dir;
  test::Shell("setfacl -d -m u:4242:rwx,g::rwx,o::rwx .");
  dir.Write("FOO.DP", "old");
  test::Shell("setfacl -b FOO.DP");
  chmod("FOO.DP", 0640);
  dir.Write("WORK.TMP", "new");
  ASSERT_FALSE(HasAccessList("FOO.DP"));

  ASSERT_EQ(CopyFileA("FOO.DP", "FOO.BAK", 1), 1);
  ASSERT_EQ(ReplaceFileContents("WORK.TMP", "FOO.DP"), 1);

  for (const std::string name : {"FOO.BAK", "FOO.DP"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(HasAccessList(name)) << AccessList(name);
    EXPECT_EQ(StatusOf(name).st_mode & 07777, 0640u);
  }
}

// An ordinary user copies what it may and leaves the rest out, without
// failing.
TEST_F(KeptAttributes, AnOrdinaryUserLeavesOutWhatItMayNotSet) {
  test::ScratchDir dir;
  chmod(".", 0777);
  MakeProfileWithList(dir, "FOO.DP");
  test::Shell("setfacl -m u:" + std::to_string(user().uid()) + ":rw FOO.DP");
  const std::string list = AccessList("FOO.DP");
  dir.Write("WORK.TMP", "new");

  EXPECT_EQ(AsUser(user(), {}, [] { return CodeOf(CopyFileA("FOO.DP", "FOO.BAK", 1)); }), 0);
  EXPECT_EQ(AsUser(user(), {}, [] { return CodeOf(ReplaceFileContents("WORK.TMP", "FOO.DP")); }),
            0);

  for (const std::string name : {"FOO.BAK", "FOO.DP"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AccessList(name), list);
    EXPECT_EQ(Attribute(name, "user.note"), "hello");
    EXPECT_EQ(Attribute(name, "trusted.note"), "(none)");
    EXPECT_EQ(StatusOf(name).st_uid, user().uid());  // only root gives files away
  }
  EXPECT_EQ(dir.Read("FOO.DP"), "new");
}

// Whom the layer lets take a file for an update, and replace it. A file
// that is refused stays exactly as it was, owner included.
TEST_F(MayReplace, AnOrdinaryUserReplacesOnlyWhatItMayWrite) {
  const struct {
    const char* what;
    unsigned mode;
    bool users_own;
    bool list_lets_user_write;
    gid_t group;  // the file's group; the user is a member of kOtherGroup
    DWORD code;
  } cases[] = {
      {"root's, others may only read", 0644, false, false, 0, ERROR_ACCESS_DENIED},
      {"root's, read-only", 0444, false, false, 0, ERROR_ACCESS_DENIED},
      {"root's, its list lets the user write", 0644, false, true, 0, 0},
      {"root's, others may write", 0666, false, false, 0, 0},
      {"root's, its group may write", 0664, false, false, kOtherGroup, 0},
      {"the user's own, read-only", 0444, true, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    chmod(".", 0777);
    dir.Write("FOO.DP", "old");
    dir.Write("WORK.TMP", "new");
    ASSERT_EQ(chown("FOO.DP", c.users_own ? user().uid() : 0, c.group), 0);
    chmod("FOO.DP", c.mode);
    if (c.list_lets_user_write) {
      test::Shell("setfacl -m u:" + std::to_string(user().uid()) + ":rw FOO.DP");
    }
    const struct stat before = StatusOf("FOO.DP");

    const int guard_code = AsUser(user(), {kOtherGroup}, [] {
      FileGuard guard = GUARD_NONE;
      const int code = CodeOf(TakeFileGuard("FOO.DP", GUARD_FOR_UPDATE, &guard));
      ReleaseFileGuard(guard);
      return code;
    });
    EXPECT_EQ(guard_code, static_cast<int>(c.code));
    // Looking needs no more than reading.
    EXPECT_EQ(AsUser(user(), {}, [] {
                FileGuard guard = GUARD_NONE;
                const int code = CodeOf(TakeFileGuard("FOO.DP", 0, &guard));
                ReleaseFileGuard(guard);
                return code;
              }),
              0);
    // A read-only file is never replaced as it is (its read-only attribute
    // is cleared first), so the replacement is tried on the others.
    if ((c.mode & 0222) == 0) continue;
    const int replace_code = AsUser(user(), {kOtherGroup}, [] {
      return CodeOf(ReplaceFileContents("WORK.TMP", "FOO.DP"));
    });
    EXPECT_EQ(replace_code, static_cast<int>(c.code));
    const struct stat after = StatusOf("FOO.DP");
    if (c.code != 0) {
      EXPECT_EQ(dir.Read("FOO.DP"), "old");
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ((std::vector<std::string>{"FOO.DP", "WORK.TMP"}), dir.List());
    } else {
      EXPECT_EQ(dir.Read("FOO.DP"), "new");
      EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
      // Its group stays where the user may give it, being a member of it;
      // root's group it may not.
      EXPECT_EQ(after.st_gid, c.group == kOtherGroup ? kOtherGroup : user().gid());
    }
  }
}

}  // namespace
}  // namespace vx::plat
