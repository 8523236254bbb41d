// The two diagnostic outputs shared by every layer: the debug log (-x) and
// the system's text for an error code (-e). Both write to standard error.
#ifndef VEXTOR_DIAG_DIAGNOSTICS_H
#define VEXTOR_DIAG_DIAGNOSTICS_H

#include <cstdint>

namespace vx {

// printf-style print to standard error, only while FLAG_DEBUG is set.
// Returns the number of characters written, 0 when FLAG_DEBUG is clear.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
int DbgMessage(const char* format, ...);

// Writes "vextor: " and the printf-style text to standard error whatever
// the flags: what the user must hear of even without -x, such as a wait.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void TellUser(const char* format, ...);

// Writes the system's message text for `code` to standard error, only while
// FLAG_ERRTEXT is set; a fallback line where the system has no text.
void ShowErrorText(std::uint32_t code);

// The error code for the exception being handled, for a catch (...) at a
// module's boundary: ERROR_NOT_ENOUGH_MEMORY when memory ran out (also a
// request for more than can exist), ERROR_INTERNAL_ERROR for anything else.
std::uint32_t CodeOfCurrentException();

}  // namespace vx

#endif  // VEXTOR_DIAG_DIAGNOSTICS_H
