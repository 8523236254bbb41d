#include "support/posix_tools.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

constexpr char kName[] = "vextor-test";

// Runs a shell command quietly; its exit status, or -1.
int Quietly(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Lookup(uid_t* uid, gid_t* gid) {
  const passwd* entry = getpwnam(kName);
  if (entry == nullptr) return false;
  *uid = entry->pw_uid;
  *gid = entry->pw_gid;
  return true;
}

std::string Joined(const std::vector<gid_t>& groups) {
  std::string list;
  for (const gid_t group : groups) {
    if (!list.empty()) list += ',';
    list += std::to_string(group);
  }
  return list;
}

}  // namespace

std::string Shell(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return output;
}

TestUser::TestUser() {
  if (geteuid() != 0) {
    error_ = "only root can make a user and files of other owners";
    return;
  }
  // Tests run in parallel: another one may make (or remove) the user at the
  // same moment, and useradd fails while another holds the lock on the
  // user database, so it is tried again for a while. Its numbers are all
  // that is used afterwards, so a user removed by another test in the
  // meantime does no harm.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (Lookup(&uid_, &gid_)) return;
    const int status = Quietly(std::string("useradd --system --user-group ") +
                               "--no-create-home --home-dir /nonexistent " +
                               "--shell /usr/sbin/nologin " + kName);
    if (status == 0) {
      made_ = true;
      continue;
    }
    const timespec pause{0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  error_ = std::string("cannot make the user ") + kName + " with useradd";
}

// Forced: a test that found the user made by this one may still run a
// program as that user.
TestUser::~TestUser() {
  if (made_) Quietly(std::string("userdel --force ") + kName);
}

std::vector<std::string> TestUser::Wrapper(const std::vector<gid_t>& groups) const {
  std::vector<std::string> wrapper = {"setpriv",
                                      "--reuid=" + std::to_string(uid_),
                                      "--regid=" + std::to_string(gid_)};
  if (groups.empty()) {
    wrapper.push_back("--clear-groups");
  } else {
    wrapper.push_back("--groups=" + Joined(groups));
  }
  wrapper.push_back("--");
  return wrapper;
}

bool TestUser::Become(const std::vector<gid_t>& groups) const {
  return setgroups(groups.size(), groups.data()) == 0 &&
         setresgid(gid_, gid_, gid_) == 0 && setresuid(uid_, uid_, uid_) == 0;
}

void WithTestUser::SetUp() {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to make a user and files of other owners";
  }
  user_ = std::make_unique<TestUser>();
  ASSERT_EQ(user_->error(), "");
}

ProgramCopy::ProgramCopy(const std::string& program) {
  char directory[] = "/tmp/vextor-program-XXXXXX";
  if (mkdtemp(directory) == nullptr) return;
  directory_ = directory;
  chmod(directory, 0755);
  path_ = directory_ + "/" + fs::path(program).filename().string();
  std::error_code ec;
  fs::copy_file(program, path_, ec);
  chmod(path_.c_str(), 0755);
}

ProgramCopy::~ProgramCopy() {
  std::error_code ec;
  if (!directory_.empty()) fs::remove_all(directory_, ec);
}

bool SomeoneWaitsFor(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const std::string file = ":" + std::to_string(inode) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(file) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace vx::test
