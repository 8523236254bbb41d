#include "profile/profile_model.h"

#include <utility>

#include "platform/platform.h"
#include "platform/text_rules.h"
#include "profile/profile_source.h"

namespace vx::test {
namespace {

template <typename P>
auto FindSection(P& profile, std::string_view name) -> decltype(&profile.sections[0]) {
  for (auto& section : profile.sections) {
    if (SameIgnoringCase(ProfileText(profile.text, section.name), name)) return &section;
  }
  return nullptr;
}

// Works for a const and a mutable profile alike.
template <typename P>
auto FindEntry(P& profile, std::string_view section, std::string_view key,
               std::size_t occurrence) -> decltype(&profile.sections[0].entries[0]) {
  auto* named_section = FindSection(profile, section);
  if (named_section == nullptr) return nullptr;
  for (auto& entry : named_section->entries) {
    if (SameIgnoringCase(ProfileText(profile.text, entry.line.name), key) && occurrence-- == 0) {
      return &entry;
    }
  }
  return nullptr;
}

// Whether `value` can be written as the value of `key` so that it reads
// back: a line break would end the entry early, and a ']' in a line that
// begins with '[' makes the line a section header, quoted or not.
bool CanHoldValue(std::string_view key, std::string_view value) {
  if (value.find_first_of("\r\n") != std::string_view::npos) return false;
  return !key.starts_with('[') || value.find(']') == std::string_view::npos;
}

}  // namespace

Profile ParseProfile(std::string text) {
  Profile profile;
  profile.text = std::move(text);
  const std::string_view bytes = profile.text;
  // The section that entries go to; none before the first header and after
  // a header of a name read before, since only the first one counts.
  ProfileSection* current = nullptr;
  std::size_t at = 0;
  ProfileLine line;
  while (NextProfileLine(bytes, &at, &line)) {
    if (line.kind == ProfileLineKind::kSection) {
      current = nullptr;
      if (FindSection(profile, ProfileText(bytes, line.name)) == nullptr) {
        current = &profile.sections.emplace_back(ProfileSection{line.name, {}});
      }
    } else if (line.kind == ProfileLineKind::kEntry && current != nullptr) {
      current->entries.push_back({line, false, {}});
    }
  }
  return profile;
}

int LoadProfile(const char* file, Profile* profile) {
  std::string text;
  if (!LoadProfileText(file, &text)) return 0;
  *profile = ParseProfile(std::move(text));
  return 1;
}

std::vector<std::string> GetProfileKeys(const Profile& profile,
                                        std::string_view section,
                                        std::string_view missing) {
  const ProfileSection* found = FindSection(profile, section);
  if (found == nullptr) return {std::string(missing)};
  std::vector<std::string> keys;
  keys.reserve(found->entries.size());
  for (const auto& entry : found->entries) {
    keys.emplace_back(ProfileText(profile.text, entry.line.name));
  }
  return keys;
}

std::string GetProfileValue(const Profile& profile, std::string_view section,
                            std::string_view key, std::size_t occurrence,
                            std::string_view missing) {
  const ProfileEntry* entry = FindEntry(profile, section, key, occurrence);
  if (entry == nullptr) return std::string(missing);
  if (entry->changed) return entry->new_value;
  return std::string(ProfileText(profile.text, entry->line.value));
}

int SetProfileValue(Profile* profile, std::string_view section,
                    std::string_view key, std::size_t occurrence,
                    std::string_view value) {
  ProfileEntry* entry = FindEntry(*profile, section, key, occurrence);
  if (entry == nullptr) {
    plat::SetLastError(plat::ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (!CanHoldValue(ProfileText(profile->text, entry->line.name), value)) {
    plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
    return 0;
  }
  entry->new_value = std::string(value);
  entry->changed = true;
  return 1;
}

std::string RenderProfile(const Profile& profile) {
  const ProfileSource source(profile.text, ProfileEncoding::kBytes);
  // Sections, and the entries within each, lie in file order.
  ProfileRewriter rewriter(source);
  for (const auto& section : profile.sections) {
    for (const auto& entry : section.entries) {
      if (entry.changed) rewriter.ReplaceValue(entry.line, {}, entry.new_value);
    }
  }
  return rewriter.Finish();
}

int SaveProfile(const char* file, const Profile& profile) {
  return plat::WriteWholeFile(file, RenderProfile(profile));
}

}  // namespace vx::test
