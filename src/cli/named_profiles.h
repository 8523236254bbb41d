// The file names of a run, looked up by the file each one names, so that a
// backup whose profile the run names too can be told apart: a shell
// expands "*.DP" to the profiles and to the backups that earlier runs left
// beside them.
#ifndef VEXTOR_CLI_NAMED_PROFILES_H
#define VEXTOR_CLI_NAMED_PROFILES_H

#include <string>
#include <utility>
#include <vector>

namespace vx {

// Two names are taken for the same file when they are written alike but
// for letter case, for '/' or '\' between the parts, for repeated
// separators, and for "." and ".." parts (resolved by their text, as
// Windows resolves them). A relative name and an absolute one are never
// alike.
class NamedProfiles {
 public:
  // `names` are the run's file names; each must outlive this object. May
  // throw std::bad_alloc.
  explicit NamedProfiles(const std::vector<const char*>& names);

  // The first of the names that names the profile `name` is a backup of
  // (IsBackupName; the profile's name is `name` without the backup's stamp,
  // in the same directory), or null when `name` has not the form of a
  // backup or its profile is not among the names. May throw
  // std::bad_alloc.
  const char* ProfileOf(const char* name) const;

 private:
  // Each name's key, sorted by key; names with one key in their order.
  std::vector<std::pair<std::string, const char*>> keys_;
};

// The key under which NamedProfiles knows `name`: equal for two names
// written alike as described above. May throw std::bad_alloc.
std::string NameKey(const char* name);

}  // namespace vx

#endif  // VEXTOR_CLI_NAMED_PROFILES_H
