#include "files/undo_journal.h"

#include <cstring>

#include "cli/diagnostics.h"

namespace vx {

int UndoJournal::Register(const UndoKind& kind, const char* name,
                          plat::DWORD value) {
  const void* end = std::memchr(name, '\0', plat::MAX_NAME);
  if (count_ == kCapacity || end == nullptr) {
    kind.undo(name, value);
    plat::SetLastError(plat::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  Entry& entry = entries_[count_++];
  entry.kind = &kind;
  std::memcpy(entry.name, name,
              static_cast<std::size_t>(static_cast<const char*>(end) - name) + 1);
  entry.value = value;
  return 1;
}

void UndoJournal::Unwind() {
  const plat::DWORD code = plat::GetLastError();
  while (count_ > 0) {
    const Entry& entry = entries_[--count_];
    if (committed_ && !entry.kind->also_after_commit) continue;
    if (entry.kind->undo(entry.name, entry.value) != 0 || !committed_) continue;
    // The file succeeded, but this part of it stays behind: say so.
    const plat::DWORD failure = plat::GetLastError();
    DbgMessage(entry.kind->debug, failure);
    AddLeftover(leftovers_, failure, entry.kind->leftover, entry.name);
  }
  plat::SetLastError(code);
}

}  // namespace vx
