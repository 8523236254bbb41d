// The per-file update transaction.
#ifndef VEXTOR_FILES_PROCESS_DP_FILE_H
#define VEXTOR_FILES_PROCESS_DP_FILE_H

#include <cstdint>

#include "files/handled_files.h"
#include "files/leftovers.h"

namespace vx {

// Carries the damage profile named by `Uname` through backup, rescaling on a
// work copy, and replacement. Under FLAG_VIEWONLY it only lists the profile,
// read where it is: nothing is made and nothing changed, not even an
// attribute. Returns 1
// on success; 0 on failure with the failing step's code as the last-error
// value, every file left as it was. Only a regular file is processed: a
// directory fails with ERROR_ACCESS_DENIED, a device, FIFO or socket (or a
// name the system reserves for a device) with ERROR_NOT_SUPPORTED, before
// anything is made. From before the backup until it returns, the call holds
// the file against other runs of the program (a guard of the platform
// layer). A file another process holds is waited for: a debug line says so
// at once, a line on standard error ("vextor: NAME is in use by another
// program; waiting (Ctrl-C to stop)") after about a second, and after about
// thirty seconds the file fails with ERROR_SHARING_VIOLATION, nothing made.
// In update mode a file this process may not change fails with the guard's
// ERROR_ACCESS_DENIED, before anything is made. Running out of
// memory fails the file with ERROR_NOT_ENOUGH_MEMORY; no exception leaves
// the call. A request to stop the run (an interruption, a standard output
// that cannot be written; see diag/stop_request.h) fails a file that is not
// yet replaced with ERROR_OPERATION_ABORTED, also while it waits for
// another run; a file already replaced is finished.
//
// What a file that succeeded leaves behind (a companion that exists but
// cannot be deleted, attributes that cannot be restored, a work file that
// cannot be removed) does not fail it: it is told through `leftovers`, when
// the caller passes a list.
//
// A `listed` name is one a directory listed: it stands for that entry (in
// any letter case) and is never searched as a pattern, whatever '*' or '?'
// it holds; gone by now, it fails with ERROR_FILE_NOT_FOUND.
//
// With `handled`, each file is handled at most once in the run: once its
// true name and identity are known it counts as handled, whether it then
// succeeds or fails, and after its replacement the new file counts too. A
// file handled already, by whatever name, is left out before its heading
// ("Dbg: %s was processed already in this run; skipped." under -x, the name
// as typed), which is no failure.
int ProcessDpFile(const char* Uname, std::int32_t Scale,
                  Leftovers* leftovers = nullptr, bool listed = false,
                  HandledFiles* handled = nullptr) noexcept;

}  // namespace vx

#endif  // VEXTOR_FILES_PROCESS_DP_FILE_H
