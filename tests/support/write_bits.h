// Read-only on POSIX, as the end-to-end tests see it: no write permission
// bit at all.
#ifndef VEXTOR_TESTS_SUPPORT_WRITE_BITS_H
#define VEXTOR_TESTS_SUPPORT_WRITE_BITS_H

#include <filesystem>

namespace vx::test {

inline constexpr std::filesystem::perms kAnyWrite =
    std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
    std::filesystem::perms::others_write;

inline bool HasWriteBit(const std::filesystem::path& path) {
  return (std::filesystem::status(path).permissions() & kAnyWrite) !=
         std::filesystem::perms::none;
}

inline void MakeReadOnly(const std::filesystem::path& path) {
  std::filesystem::permissions(path, kAnyWrite,
                               std::filesystem::perm_options::remove);
}

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_WRITE_BITS_H
