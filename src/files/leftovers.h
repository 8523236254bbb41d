// What a file that succeeded left behind: a companion that could not be
// deleted, attributes that could not be restored, a work file that could
// not be removed. The profile itself was updated (or listed); each leftover
// is told to the user with the code of the operation that failed.
#ifndef VEXTOR_FILES_LEFTOVERS_H
#define VEXTOR_FILES_LEFTOVERS_H

#include <cstring>

#include "platform/platform.h"

namespace vx {

struct Leftover {
  plat::DWORD code;           // the failed operation's code
  const char* what;           // e.g. "Cannot delete companion"; static text
  char name[plat::MAX_NAME];  // the file it concerns
};

inline constexpr int MAX_LEFTOVERS = 4;

struct Leftovers {
  int count;
  Leftover items[MAX_LEFTOVERS];
};

// Adds a leftover to `leftovers`, when there is a list and room in it.
inline void AddLeftover(Leftovers* leftovers, plat::DWORD code,
                        const char* what, const char* name) {
  if (leftovers == nullptr || leftovers->count == MAX_LEFTOVERS) return;
  Leftover& item = leftovers->items[leftovers->count++];
  item.code = code;
  item.what = what;
  const void* end = std::memchr(name, '\0', sizeof item.name - 1);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - name)
                     : sizeof item.name - 1;
  std::memcpy(item.name, name, length);
  item.name[length] = '\0';
}

}  // namespace vx

#endif  // VEXTOR_FILES_LEFTOVERS_H
