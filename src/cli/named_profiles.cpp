/*
 * Builds a comparison key for each file name and finds, for a backup's name, which of the run's
 * names is its profile. NameKey folds the drive letter and single-byte characters to one case,
 * writes every separator as '/', and resolves "." and ".." by text through AddPart. NamedProfiles
 * sorts its (key, name) pairs once, so that ProfileOf can binary-search for the key of the profile
 * name that MakeProfileName derives from a backup's name.
 */
#include "cli/named_profiles.h"

#include <algorithm>

#include "files/file_names.h"
#include "platform/platform.h"
#include "platform/text_rules.h"

namespace vx {
namespace {

// Adds one part of a name to the parts so far: "." and an empty part (a
// repeated separator) add nothing, ".." takes the part before it away.
void AddPart(std::string part, bool rooted, std::vector<std::string>* parts) {
  if (part.empty() || part == ".") return;
  if (part == "..") {
    // ".." cancels the part before it unless that part is itself ".."; for example, "a/../.."
    // keeps one "..", because the first ".." removes "a".
    if (!parts->empty() && parts->back() != "..") {
      parts->pop_back();
      return;
    }
    // For example, "/.." and "/" both give the key "/".
    if (rooted) return;  // the root is its own parent
  }
  parts->push_back(std::move(part));
}

bool KeyLess(const std::pair<std::string, const char*>& left,
             const std::pair<std::string, const char*>& right) {
  return left.first < right.first;
}

}  // namespace

std::string NameKey(const char* name) {
  std::string key;
  const char* at = name;
  // A drive prefix is taken only when the second byte is ':', so "C:x" and "c:X" give one key.
  if (at[0] != '\0' && at[1] == ':') {
    key += FoldCase(at[0]);
    key += ':';
    at += 2;
  }
  const bool rooted = IsDirectorySeparator(*at);
  if (rooted) key += '/';

  std::vector<std::string> parts;
  std::string part;
  while (*at != '\0') {
    const char* const next = NextCharacter(at, plat::IsDBCSLeadByte);
    if (IsDirectorySeparator(*at)) {
      AddPart(std::move(part), rooted, &parts);
      part.clear();
    } else if (next - at == 1) {
      part += FoldCase(*at);
    } else {
      part.append(at, next);  // a double-byte character has no case here
    }
    at = next;
  }
  AddPart(std::move(part), rooted, &parts);

  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) key += '/';
    key += parts[i];
  }
  return key;
}

NamedProfiles::NamedProfiles(const std::vector<const char*>& names) {
  keys_.reserve(names.size());
  for (const char* name : names) keys_.emplace_back(NameKey(name), name);
  // A stable sort keeps names with equal keys in their given order, so lower_bound finds the first
  // of them.
  std::stable_sort(keys_.begin(), keys_.end(), KeyLess);
}

const char* NamedProfiles::ProfileOf(const char* name) const {
  char profile[plat::MAX_NAME];
  // A name without the form of a backup gives null here.
  if (MakeProfileName(name, profile, sizeof profile) == 0) return nullptr;
  const std::pair<std::string, const char*> wanted(NameKey(profile), nullptr);
  const auto found =
      std::lower_bound(keys_.begin(), keys_.end(), wanted, KeyLess);
  if (found == keys_.end() || found->first != wanted.first) return nullptr;
  return found->second;
}

}  // namespace vx
