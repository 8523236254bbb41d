// The files one run has handled, by their identity, so that each file is
// handled at most once in a run, whatever names lead to it: two patterns
// that match it, its name in another letter case, a link to it.
#ifndef VEXTOR_FILES_HANDLED_FILES_H
#define VEXTOR_FILES_HANDLED_FILES_H

#include <set>

#include "platform/platform.h"

namespace vx {

class HandledFiles {
 public:
  bool Contains(const plat::FileIdentity& file) const {
    return files_.find(file) != files_.end();
  }
  // Counts `file` as handled. Throws std::bad_alloc when memory runs out.
  void Add(const plat::FileIdentity& file) { files_.insert(file); }

 private:
  // A multiset, so that each file costs the same allocation whether or not
  // its identity is held already: the system may give a new file the number
  // of one that is gone, and a run must not depend on that.
  std::multiset<plat::FileIdentity> files_;
};

}  // namespace vx

#endif  // VEXTOR_FILES_HANDLED_FILES_H
