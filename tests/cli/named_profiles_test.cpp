/*
 * Checks two things. NameKey gives equal keys to names that reach the same file despite separator
 * style, letter case, drive-letter case, '.' segments or '..' that stays inside the path.
 * NamedProfiles::ProfileOf maps a backup's name back to a profile from the list it was built with.
 */
#include "cli/named_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx {
namespace {

// Names written differently that lead to the same file, and names that
// look alike but lead elsewhere.
TEST(NameKey, AlikeButForHowTheDirectoryIsWrittenAndLetterCase) {
  // A leading '..' is kept, so '../TANK.DP' differs from 'TANK.DP'. 'C:TANK.DP' has no root after
  // the drive, so it differs from 'C:\TANK.DP'.
  const struct {
    const char* left;
    const char* right;
    bool same;
  } cases[] = {
      {"TANK.DP", "tank.dp", true},
      {"TANK.DP", "./TANK.DP", true},
      {"data/TANK.DP", "DATA\\TANK.DP", true},
      {"data//TANK.DP", "./data/./TANK.DP", true},
      {"data/TANK.DP", "other/../data/TANK.DP", true},
      {"/data/TANK.DP", "/../data/TANK.DP", true},  // the root is its parent
      {"c:\\data\\TANK.DP", "C:/data/TANK.DP", true},
      {"../TANK.DP", "data/../../TANK.DP", true},
      {"TANK.DP", "data/TANK.DP", false},
      {"/data/TANK.DP", "data/TANK.DP", false},
      {"C:TANK.DP", "C:\\TANK.DP", false},
      {"C:TANK.DP", "D:TANK.DP", false},
      {"../TANK.DP", "TANK.DP", false},
      {"TANK.DP", "TANK.DP.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " and " + c.right);
    EXPECT_EQ(c.same, NameKey(c.left) == NameKey(c.right));
  }
}

TEST(NamedProfiles, ABackupLeadsToTheFirstNameOfItsProfile) {
  const std::vector<const char*> names = {
      "other/TANK.DP", "data/TANK.DP", "./DATA/tank.dp", "HULL",
      "data/TANK.Z20261213041935.DP"};
  const NamedProfiles named(names);
  // data/TANK.DP and ./DATA/tank.dp share a key, and the one listed first is returned. A name
  // without the Z-and-fourteen-digit part gives null, even when it is itself in the list.
  const struct {
    const char* name;
    const char* profile;  // null: none named
  } cases[] = {
      {"data/TANK.Z20261213041935.DP", "data/TANK.DP"},
      {"DATA\\TANK.Z20261213041935.DP", "data/TANK.DP"},
      {"HULL.Z20261213041935", "HULL"},
      {"TANK.Z20261213041935.DP", nullptr},   // another directory
      {"data/TANK.Z2026121304193.DP", nullptr},  // no backup's name
      {"data/TANK.DP", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* const profile = named.ProfileOf(c.name);
    if (c.profile == nullptr) {
      EXPECT_EQ(nullptr, profile);
    } else {
      ASSERT_NE(nullptr, profile);
      EXPECT_STREQ(c.profile, profile);
    }
  }
}

}  // namespace
}  // namespace vx
