// A whole profile in memory, for reading and editing entries by name: what
// the tests and the fuzz targets compare the program's one-pass walk and
// rewriting with. Built on the program's line syntax and rewriter
// (profile/profile_file.h), so it reads and writes a file as they do; it
// reads a file as its bytes, whatever they begin with. Lookups walk the
// section's entries.
#ifndef VEXTOR_TESTS_PROFILE_PROFILE_MODEL_H
#define VEXTOR_TESTS_PROFILE_PROFILE_MODEL_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "profile/profile_file.h"

namespace vx::test {

struct ProfileEntry {
  ProfileLine line;
  bool changed = false;
  std::string new_value;  // when changed
};

struct ProfileSection {
  ProfileSpan name;
  std::vector<ProfileEntry> entries;  // in file order
};

struct Profile {
  std::string text;  // the file's bytes as loaded
  std::vector<ProfileSection> sections;  // in file order, each name once
};

// Builds the profile from a file's bytes.
Profile ParseProfile(std::string text);

// Loads and parses `file`, as LoadProfileText loads it.
int LoadProfile(const char* file, Profile* profile);

// The key names of `section` in file order, duplicates included; a list of
// the one name `missing` when there is no such section.
std::vector<std::string> GetProfileKeys(const Profile& profile,
                                        std::string_view section,
                                        std::string_view missing);

// The value of the `occurrence`-th (from 0) entry named `key` in `section`;
// `missing` when there is none.
std::string GetProfileValue(const Profile& profile, std::string_view section,
                            std::string_view key, std::size_t occurrence,
                            std::string_view missing);

// Replaces the value of the `occurrence`-th entry named `key` in `section`.
// Returns 0 with code 2 when there is no such entry, and 0 with code 87,
// changing nothing, when `value` could not be read back as it is: when it
// holds a line break, or a ']' while the key begins with '[' (the line would
// read as a section header).
int SetProfileValue(Profile* profile, std::string_view section,
                    std::string_view key, std::size_t occurrence,
                    std::string_view value);

// The file's bytes with every changed value put in.
std::string RenderProfile(const Profile& profile);

// Writes RenderProfile() to `file`. Returns 0 with the platform's code on
// failure.
int SaveProfile(const char* file, const Profile& profile);

}  // namespace vx::test

#endif  // VEXTOR_TESTS_PROFILE_PROFILE_MODEL_H
