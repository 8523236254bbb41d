/*
 * Builds an anchored pattern from a base name and an extension, both escaped, and keeps the names
 * that match it: base, ".Z", fourteen digits, extension.
 */
#include "support/backup_names.h"

#include <regex>

namespace vx::test {
namespace {

// `text` with every character that means something in a pattern escaped.
std::string Literal(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  // "$&" stands for the whole match, so "a.b" becomes "a\.b".
  return std::regex_replace(text, special, R"(\$&)");
}

}  // namespace

bool IsBackupOf(const std::string& name, const std::string& base,
                const std::string& extension) {
  // regex_match must cover the whole name, so any text before or after fails.
  return std::regex_match(
      name, std::regex(Literal(base) + "\\.Z[0-9]{14}" + Literal(extension)));
}

std::vector<std::string> BackupsIn(const std::vector<std::string>& names,
                                   const std::string& base,
                                   const std::string& extension) {
  std::vector<std::string> backups;
  for (const std::string& name : names) {
    if (IsBackupOf(name, base, extension)) backups.push_back(name);
  }
  return backups;
}

}  // namespace vx::test
