#include "platform/windows/standard_streams.h"

#include "platform/windows/windows_headers.h"

#include <io.h>

namespace vx::plat {
namespace {

// Large enough that a listing line is never split between two writes, and
// that writing a large profile's listing costs a few hundred system calls.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

}  // namespace

StreamBuffering BufferingFor(void* handle) {
  ::DWORD mode = 0;
  // Only a console has a console mode; NUL, a printer port and a serial
  // line are character devices too, but have none.
  return ::GetConsoleMode(static_cast<HANDLE>(handle), &mode)
             ? StreamBuffering::kEachPrint
             : StreamBuffering::kFull;
}

StreamBuffering SetUpStream(std::FILE* stream, char* buffer,
                            std::size_t size) {
  const intptr_t handle = ::_get_osfhandle(::_fileno(stream));
  const StreamBuffering buffering =
      BufferingFor(reinterpret_cast<void*>(handle));
  if (buffering == StreamBuffering::kFull) {
    std::setvbuf(stream, buffer, _IOFBF, size);
  }
  return buffering;
}

void BufferStandardStreams() {
  static char output_buffer[kStreamBufferSize];
  static char error_buffer[kStreamBufferSize];
  SetUpStream(stdout, output_buffer, sizeof output_buffer);
  SetUpStream(stderr, error_buffer, sizeof error_buffer);
}

}  // namespace vx::plat
