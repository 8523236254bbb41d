// The one undo mechanism of the update transaction. Each step registers
// what it made as soon as it made it (the guard on the file, the backup,
// the cleared attributes, the work file); when the transaction is left, by any way out, exceptions
// included, the journal undoes the registered steps, newest first. A commit
// (the profile was replaced, or listed in view-only mode) keeps what a
// successful update keeps, the backup, and leaves only the clean-up steps
// to run; a clean-up step that fails then is a leftover, told to the user.
//
// Undoing never changes the last-error value: after a failure the caller is
// told the failing step's code, not that of a failing undo.
#ifndef VEXTOR_FILES_UNDO_JOURNAL_H
#define VEXTOR_FILES_UNDO_JOURNAL_H

#include "files/leftovers.h"
#include "platform/platform.h"

namespace vx {

// What one step made, for its undo: the file it concerns, and what it saved
// for the undo (a word such as the attributes it replaced, or the guard it
// took).
struct UndoStep {
  char name[plat::MAX_NAME];
  plat::DWORD value;
  plat::FileGuard guard;
};

// How one kind of step is undone.
struct UndoKind {
  // Undoes the step. Returns 0 with the failure's code as the last-error
  // value when it cannot.
  int (*undo)(const UndoStep& step);
  // Whether it is also undone after a commit: a clean-up (the work file,
  // the attributes, the guard) rather than an undo (the backup).
  bool also_after_commit;
  // For a clean-up whose failure after a commit the user is to be told:
  // what is told ("Cannot delete work file", followed by the name), and the
  // debug text, a format for the failure's code. Null: not told (a guard
  // ends with the process anyway).
  const char* leftover;
  const char* debug;
};

class UndoJournal {
 public:
  // Leftovers of clean-ups that fail after a commit go to `leftovers`
  // (which may be null).
  explicit UndoJournal(Leftovers* leftovers) : leftovers_(leftovers) {}
  ~UndoJournal() { Unwind(); }
  UndoJournal(const UndoJournal&) = delete;
  UndoJournal& operator=(const UndoJournal&) = delete;

  // Registers a step that was just made on `name`, with what it saved for
  // its undo. Returns 1; returns 0 only when the journal is full (a step
  // more than the transaction has) or `name` does not fit, after undoing
  // this step at once, with ERROR_INSUFFICIENT_BUFFER.
  int Register(const UndoKind& kind, const char* name, plat::DWORD value = 0,
               plat::FileGuard guard = plat::GUARD_NONE);

  // The transaction succeeded: from now on only the clean-up steps run.
  void Commit() { committed_ = true; }

 private:
  // Room for every step the transaction makes, and more.
  static constexpr int kCapacity = 8;

  struct Entry {
    const UndoKind* kind;
    UndoStep step;
  };

  void Unwind();

  Entry entries_[kCapacity];
  int count_ = 0;
  bool committed_ = false;
  Leftovers* leftovers_;
};

}  // namespace vx

#endif  // VEXTOR_FILES_UNDO_JOURNAL_H
