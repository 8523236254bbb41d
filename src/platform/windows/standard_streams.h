// The buffering of the C runtime's standard output and standard error.
//
// The runtime gives a stream no buffer when it goes to a character device,
// and it cannot tell a console from any other device: output sent to NUL
// was then written piecemeal, at a system call per print or per character
// (a large profile rescaled with its listing sent to NUL took a minute
// instead of a second). Only a real console needs each print shown before
// it returns; everything else gets a buffer.
#ifndef VEXTOR_PLATFORM_WINDOWS_STANDARD_STREAMS_H
#define VEXTOR_PLATFORM_WINDOWS_STANDARD_STREAMS_H

#include <cstddef>
#include <cstdio>

namespace vx::plat {

enum class StreamBuffering {
  kEachPrint,  // a console: each print's text appears before it returns
  kFull,       // a file, a pipe, NUL or any other device: buffered
};

// How a stream that writes to the system handle `handle` is to be buffered.
// An invalid handle counts as not a console.
StreamBuffering BufferingFor(void* handle);

// Gives `stream` the buffering its handle calls for: a buffer of `size`
// bytes at `buffer` (which must outlive every use of the stream) unless it
// goes to a console, where it is left as the runtime set it up. Call before
// anything is written to the stream. Returns the buffering chosen.
StreamBuffering SetUpStream(std::FILE* stream, char* buffer, std::size_t size);

// SetUpStream for standard output and standard error, each with a static
// buffer of its own.
void BufferStandardStreams();

}  // namespace vx::plat

#endif  // VEXTOR_PLATFORM_WINDOWS_STANDARD_STREAMS_H
