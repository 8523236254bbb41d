// The per-file update transaction.
#ifndef VEXTOR_FILES_PROCESS_DP_FILE_H
#define VEXTOR_FILES_PROCESS_DP_FILE_H

#include <cstdint>

#include "platform/platform.h"

namespace vx {

// What became of the companion of a file that was updated. `code` is 0 when
// the companion was deleted or there was none; otherwise it is the code of
// the deletion that failed, and `Cname` names the companion left behind.
struct CompanionResult {
  plat::DWORD code;
  char Cname[plat::MAX_NAME];
};

// Carries the damage profile named by `Uname` through backup, rescaling on a
// work copy, and replacement (listing only under FLAG_VIEWONLY). Returns 1
// on success; 0 on failure with the failing step's code as the last-error
// value, every file left as it was. Only a regular file is processed: a
// directory fails with ERROR_ACCESS_DENIED, a device, FIFO or socket (or a
// name the system reserves for a device) with ERROR_NOT_SUPPORTED, before
// anything is made. From before the backup until it returns, the call holds
// the file against other runs of the program (a guard of the platform
// layer); a file another run holds is waited for, with a debug line saying
// so. In update mode a file this process may not change fails with the
// guard's ERROR_ACCESS_DENIED, before anything is made.
//
// A companion that exists but cannot be deleted does not fail the file,
// which stays updated and backed up: it is told through `companion`, when
// the caller passes one.
int ProcessDpFile(const char* Uname, std::int32_t Scale,
                  CompanionResult* companion = nullptr);

}  // namespace vx

#endif  // VEXTOR_FILES_PROCESS_DP_FILE_H
