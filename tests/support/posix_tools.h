// What the tests of permissions need on POSIX: an ordinary user, a copy of
// the program that user can run, and the system's tools (setfacl, getfacl,
// setfattr, ...). CI runs the tests as root, for whom the kernel's
// permission checks do not hold; such tests make the user (when it does not
// exist yet) and run the program, or a forked child of the test, as that
// user.
#ifndef VEXTOR_TESTS_SUPPORT_POSIX_TOOLS_H
#define VEXTOR_TESTS_SUPPORT_POSIX_TOOLS_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vx::test {

// Runs a shell command and returns its standard output; a command that
// fails fails the test.
std::string Shell(const std::string& command);

class TestUser {
 public:
  // Makes the user "vextor-test" with useradd when there is none, and
  // removes it again at the end when this object made it. Only root can:
  // otherwise error() says so.
  TestUser();
  ~TestUser();
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  // "" when the user is there to be used, otherwise why not.
  const std::string& error() const { return error_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // The command that runs a program as this user, with its own group and
  // `groups` besides (setpriv); the program and its arguments follow it.
  std::vector<std::string> Wrapper(const std::vector<gid_t>& groups = {}) const;

  // Makes the calling process this user for the rest of its life, with its
  // own group and `groups` besides: for a forked child. False on failure.
  bool Become(const std::vector<gid_t>& groups = {}) const;

 private:
  std::string error_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};

// A test that needs the ordinary user. Where the tests do not run as root
// it is skipped, saying why (only root can make a user and files of other
// owners); where root cannot make the user, it fails.
class WithTestUser : public testing::Test {
 protected:
  void SetUp() override;
  const TestUser& user() const { return *user_; }

 private:
  std::unique_ptr<TestUser> user_;
};

// Whether some process waits for a lock on the file with inode `inode`, as
// the kernel lists it in /proc/locks ("->" marks a waiting request).
bool SomeoneWaitsFor(ino_t inode);

// A copy of the program at `program` in a fresh directory that every user
// may enter (the build tree may lie where only root can), removed again at
// the end.
class ProgramCopy {
 public:
  explicit ProgramCopy(const std::string& program);
  ~ProgramCopy();
  ProgramCopy(const ProgramCopy&) = delete;
  ProgramCopy& operator=(const ProgramCopy&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string directory_;
  std::string path_;
};

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_POSIX_TOOLS_H
