// Who may do what with a file, in the POSIX platform layer: the access
// rights and extended attributes a copy or a replacement takes over from
// its original, and whether this process may replace a file at all.
//
// Extended attributes are copied one by one, whatever their namespace; those
// this process may not read or set (trusted.* unless privileged, most of
// security.*) are left out, as a file system without extended attributes
// leaves them all out. The access control list (system.posix_acl_access) is
// special: while a file has one, its group permission bits are the list's
// mask, not what the owning group may do. So the permissions are set first
// with the owning group's own entry as group bits, and the list last, which
// puts the mask back; should the list not be set, the group is left with no
// more than its entry allowed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/posix_internal.h"

namespace vx::plat::posix {
namespace {

constexpr mode_t kPermissionBits = 07777;
constexpr mode_t kGroupBits = S_IRWXG;

constexpr char kAccessAcl[] = "system.posix_acl_access";

// The stored form of an access control list: a 4-byte version, then
// 8-byte entries (a 2-byte tag, 2-byte permissions, 4-byte id), all
// little-endian.
constexpr unsigned kAclVersion = 2;
constexpr std::size_t kAclHeader = 4;
constexpr std::size_t kAclEntry = 8;
constexpr unsigned kAclGroupObject = 0x04;
constexpr unsigned kAclMask = 0x10;

unsigned LittleEndian(const std::string& bytes, std::size_t at, std::size_t size) {
  unsigned value = 0;
  for (std::size_t i = size; i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
  }
  return value;
}

// What the owning group may do (rwx as 0-7) by the list `acl`: its own
// entry within the mask. 0 for a list that cannot be read.
mode_t OwningGroupPermissions(const std::string& acl) {
  if (acl.size() < kAclHeader || (acl.size() - kAclHeader) % kAclEntry != 0 ||
      LittleEndian(acl, 0, 4) != kAclVersion) {
    return 0;
  }
  unsigned group = 0;
  unsigned mask = 7;
  for (std::size_t at = kAclHeader; at < acl.size(); at += kAclEntry) {
    const unsigned tag = LittleEndian(acl, at, 2);
    const unsigned permissions = LittleEndian(acl, at + 2, 2) & 7;
    if (tag == kAclGroupObject) group = permissions;
    if (tag == kAclMask) mask = permissions;
  }
  return static_cast<mode_t>(group & mask);
}

// A failure to read or set one attribute that leaves it out instead of
// failing the copy: not this process's to read or set, gone meanwhile, or
// not kept by the file system.
bool MayLeaveOut(int error_number) {
  return error_number == EPERM || error_number == EACCES ||
         error_number == ENODATA || error_number == ENOTSUP;
}

struct Attribute {
  std::string name;
  std::string value;
};

// The names of the extended attributes of the file open as `fd`, each
// followed by a zero byte. None where the file system keeps none.
int ListNames(SystemCalls& calls, int fd, std::string* names) {
  for (;;) {
    const ssize_t size = calls.flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? 1 : FailFromErrno();
    names->assign(static_cast<std::size_t>(size), '\0');
    if (size == 0) return 1;
    const ssize_t got = calls.flistxattr(fd, names->data(), names->size());
    if (got >= 0) {
      names->resize(static_cast<std::size_t>(got));
      return 1;
    }
    if (errno != ERANGE) return FailFromErrno();  // ERANGE: the list grew
  }
}

// Reads one attribute. 1 with `*present` false when it is to be left out.
int ReadValue(SystemCalls& calls, int fd, const char* name, std::string* value,
              bool* present) {
  *present = false;
  for (;;) {
    const ssize_t size = calls.fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return MayLeaveOut(errno) ? 1 : FailFromErrno();
    value->assign(static_cast<std::size_t>(size), '\0');
    const ssize_t got = calls.fgetxattr(fd, name, value->data(), value->size());
    if (got >= 0) {
      value->resize(static_cast<std::size_t>(got));
      *present = true;
      return 1;
    }
    if (errno != ERANGE) return MayLeaveOut(errno) ? 1 : FailFromErrno();
  }
}

// Whether the list of names `names` (each followed by a zero byte) holds
// `name`.
bool HasName(const std::string& names, const std::string& name) {
  for (std::size_t at = 0; at < names.size();) {
    const char* entry = names.c_str() + at;
    if (name == entry) return true;
    at += std::char_traits<char>::length(entry) + 1;
  }
  return false;
}

int ReadAttributes(SystemCalls& calls, int fd,
                   std::vector<Attribute>* attributes) {
  std::string names;
  if (!ListNames(calls, fd, &names)) return 0;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    Attribute attribute{name, {}};
    bool present = false;
    if (!ReadValue(calls, fd, name.c_str(), &attribute.value, &present)) return 0;
    if (present) attributes->push_back(std::move(attribute));
  }
  return 1;
}

int SetAttribute(SystemCalls& calls, int fd, const Attribute& attribute) {
  if (calls.fsetxattr(fd, attribute.name.c_str(), attribute.value.data(),
                      attribute.value.size(), 0) == 0) {
    return 1;
  }
  return MayLeaveOut(errno) ? 1 : FailFromErrno();
}

// Owner and group when this process may give them (only a privileged one
// may give a file away), else the group alone when it is one of this
// process's groups. Set before the permissions: a change of owner may clear
// set-id bits that the permissions then put back, where they may pass.
int GiveOwner(SystemCalls& calls, int to, const struct stat& from_info) {
  if (calls.fchown(to, from_info.st_uid, from_info.st_gid) == 0) return 1;
  if (errno != EPERM) return FailFromErrno();
  if (calls.fchown(to, static_cast<uid_t>(-1), from_info.st_gid) == 0 || errno == EPERM) {
    return 1;
  }
  return FailFromErrno();
}

// The permissions `from_mode` may pass on to the file open as `to`: a
// set-user-ID bit only to a file of the same owner, a set-group-ID bit only
// to one of the same owner and group. Otherwise a copy would run with the
// rights of whoever made it (root's backup of a user's program), or give a
// user's file another group's rights.
int SetIdBitsThatMayPass(SystemCalls& calls, int to, const struct stat& from_info,
                         mode_t* mode) {
  struct stat now {};
  if (calls.fstat(to, &now) != 0) return FailFromErrno();
  if (now.st_uid != from_info.st_uid) {
    *mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  } else if (now.st_gid != from_info.st_gid) {
    *mode &= ~static_cast<mode_t>(S_ISGID);
  }
  return 1;
}

}  // namespace

int GiveAccessOf(SystemCalls& calls, int from, const struct stat& from_info,
                 int to, bool owner) {
  std::vector<Attribute> attributes;
  if (!ReadAttributes(calls, from, &attributes)) return 0;
  const Attribute* acl = nullptr;
  // The other attributes first, while the new file is still writable by
  // this process (setting a user.* attribute needs that).
  for (const Attribute& attribute : attributes) {
    if (attribute.name == kAccessAcl) {
      acl = &attribute;
    } else if (!SetAttribute(calls, to, attribute)) {
      return 0;
    }
  }
  if (owner && !GiveOwner(calls, to, from_info)) return 0;

  mode_t mode = from_info.st_mode & kPermissionBits;
  if (!SetIdBitsThatMayPass(calls, to, from_info, &mode)) return 0;
  if (acl != nullptr) {
    mode = (mode & ~kGroupBits) | (OwningGroupPermissions(acl->value) << 3);
  } else if (calls.fremovexattr(to, kAccessAcl) != 0 && !MayLeaveOut(errno)) {
    // A list the new file took from its directory's default list is not
    // the original's: the original has none.
    return FailFromErrno();
  }
  // A file owned by someone else keeps its own permissions.
  if (calls.fchmod(to, mode) != 0 && errno != EPERM) return FailFromErrno();
  return acl != nullptr ? SetAttribute(calls, to, *acl) : 1;
}

int DropAttributesNotOn(SystemCalls& calls, int from, int to) {
  std::string kept;
  std::string names;
  if (!ListNames(calls, from, &kept) || !ListNames(calls, to, &names)) return 0;
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty() || HasName(kept, name)) continue;
    if (calls.fremovexattr(to, name.c_str()) != 0 && !MayLeaveOut(errno)) {
      return FailFromErrno();
    }
  }
  return 1;
}

int CheckMayReplace(SystemCalls& calls, int at, const std::string& name,
                    const struct stat& info, bool follow) {
  if ((info.st_mode & kAnyWriteBit) == 0) {
    // Read-only: it becomes writable when its read-only attribute is
    // cleared, which only its owner (or root) may do.
    const uid_t self = geteuid();
    return self == 0 || self == info.st_uid ? 1 : Fail(ERROR_ACCESS_DENIED);
  }
  // The kernel's own answer: opening for writing neither changes the file
  // nor blocks (a lease fails instead), and is checked the way every write
  // will be.
  Descriptor probe(calls, OpenFileAt(calls, at, name,
                                    O_WRONLY | O_NONBLOCK | O_NOCTTY |
                                        (follow ? 0 : O_NOFOLLOW)));
  if (!probe.valid()) {
    return errno == EWOULDBLOCK ? Fail(ERROR_SHARING_VIOLATION) : FailFromErrno();
  }
  struct stat probed {};
  if (calls.fstat(probe.get(), &probed) != 0) return FailFromErrno();
  return SameFile(probed, info) ? 1 : Fail(ERROR_FILE_INVALID);
}

}  // namespace vx::plat::posix
