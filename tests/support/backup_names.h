// Recognising the backups the program leaves, for the end-to-end tests.
#ifndef VEXTOR_TESTS_SUPPORT_BACKUP_NAMES_H
#define VEXTOR_TESTS_SUPPORT_BACKUP_NAMES_H

#include <string>
#include <vector>

namespace vx::test {

// Whether `name` is `base`, a dot, "Z" and 14 digits, then `extension`
// (empty, or beginning with a dot).
bool IsBackupOf(const std::string& name, const std::string& base,
                const std::string& extension);

// The names among `names` that are backups of `base` + `extension`, in the
// order given.
std::vector<std::string> BackupsIn(const std::vector<std::string>& names,
                                   const std::string& base,
                                   const std::string& extension);

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_BACKUP_NAMES_H
