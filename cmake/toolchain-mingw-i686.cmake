# Cross build for 32-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-i686).
#
# 32-bit Windows programs run here under the 32-bit Wine (Debian:
# wine32:i386, on a kernel that runs 32-bit programs), so the tests and the
# demo run through cmake/wine-run, with a Wine prefix of the build's own.
set(VEXTOR_MINGW_TARGET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VEXTOR_WINE_BITS 32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
