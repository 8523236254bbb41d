// Local time for the backup names' stamps.
#ifndef VEXTOR_FILES_LOCAL_TIME_H
#define VEXTOR_FILES_LOCAL_TIME_H

#include <string_view>

#include "platform/platform.h"

namespace vx {

// Writes "Z" and the local time of `utc` as yyyymmddhhmmss (the year
// without leading zeros) into `stamp` (`size` bytes). Fails, leaving
// `stamp` untouched, when the conversion fails (its code is kept) or the
// stamp and its terminator do not fit (ERROR_INSUFFICIENT_BUFFER).
int GetLocalStamp(const plat::SYSTEMTIME* utc, char* stamp, plat::DWORD size);

// Whether `text` is a stamp as GetLocalStamp writes it: "Z", a year of at
// least four digits without a leading zero, then month, day, hour, minute
// and second, two digits each, forming a date and time that exist.
bool IsLocalStamp(std::string_view text);

}  // namespace vx

#endif  // VEXTOR_FILES_LOCAL_TIME_H
