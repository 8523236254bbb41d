/*
 * Records each made step with a fixed-size copy of its name, and undoes them newest first when the
 * journal ends; after a commit, only clean-ups run, and a failed one becomes a leftover.
 */
#include "files/undo_journal.h"

#include <cstring>

#include "diag/diagnostics.h"

namespace vx {

int UndoJournal::Register(const UndoKind& kind, const char* name,
                          plat::DWORD value, plat::FileGuard guard) {
  UndoStep step{{}, value, guard};
  // The name fits only when its terminator lies within the buffer; step.name starts zeroed, so
  // copying the bytes before it leaves a terminated copy.
  const void* end = std::memchr(name, '\0', sizeof step.name);
  if (end != nullptr) {
    std::memcpy(step.name, name,
                static_cast<std::size_t>(static_cast<const char*>(end) - name));
  }
  // An unrecorded step would never be undone, so it is undone here.
  if (count_ == kCapacity || end == nullptr) {
    kind.undo(step);
    plat::SetLastError(plat::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  entries_[count_++] = Entry{&kind, step};
  return 1;
}

void UndoJournal::Unwind() {
  const plat::DWORD code = plat::GetLastError();
  while (count_ > 0) {
    const Entry& entry = entries_[--count_];
    const UndoKind& kind = *entry.kind;
    if (committed_ && !kind.also_after_commit) continue;
    if (kind.undo(entry.step) != 0 || !committed_ || kind.leftover == nullptr) {
      continue;
    }
    // The file succeeded, but this part of it stays behind: say so.
    const plat::DWORD failure = plat::GetLastError();
    DbgMessage(kind.debug, failure);
    AddLeftover(leftovers_, failure, kind.leftover, entry.step.name);
  }
  // Undo failures must not replace the code the caller reports.
  plat::SetLastError(code);
}

}  // namespace vx
