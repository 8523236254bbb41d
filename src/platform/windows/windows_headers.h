// <windows.h> as every Windows source of the platform layer includes it:
// without its rarely used parts (WIN32_LEAN_AND_MEAN) and without its min
// and max macros (NOMINMAX), which would break std::min and std::max.
// A source that also includes platform.h includes it first: <windows.h>
// defines several of its constant names as macros with the same values.
#ifndef VEXTOR_PLATFORM_WINDOWS_WINDOWS_HEADERS_H
#define VEXTOR_PLATFORM_WINDOWS_WINDOWS_HEADERS_H

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#endif  // VEXTOR_PLATFORM_WINDOWS_WINDOWS_HEADERS_H
