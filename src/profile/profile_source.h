// A profile file's bytes, and the text that the line syntax reads in them.
//
// Most profiles are bytes (in the ANSI code page, or UTF-8), and the syntax
// reads the bytes themselves. A file that begins with a UTF-16 byte order
// mark (FF FE little-endian, FE FF big-endian) is UTF-16 text, as the
// system's profile functions read it. Every character the line syntax and
// the entry format give a meaning to is ASCII, so the syntax reads such a
// file through a narrow view of it: one byte per code unit after the mark,
// the unit itself when it is below 0x80 and kOtherUnit otherwise. Lines,
// sections, keys and values then fall where a reading of the UTF-16 text
// puts them, and each position of the view is the index of a code unit.
// A last odd byte is no code unit: the view ends before it, and a rewritten
// file keeps it where it was.
//
// Back into the file: a span of the view is written as the file holds it
// (every code unit as it was, characters outside any code page included),
// and new text, which is ASCII, in the file's encoding.
#ifndef VEXTOR_PROFILE_PROFILE_SOURCE_H
#define VEXTOR_PROFILE_PROFILE_SOURCE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

// The positions [begin, end) of a profile's text: bytes of a byte file,
// code units of a UTF-16 one.
struct ProfileSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

enum class ProfileEncoding {
  kBytes,    // read as its bytes; a UTF-8 byte order mark is text the syntax skips
  kUtf16Le,  // FF FE, then UTF-16 little-endian
  kUtf16Be,  // FE FF, then UTF-16 big-endian
};

// How the file whose bytes begin with `bytes` is read: UTF-16 after a
// UTF-16 byte order mark, else as bytes.
ProfileEncoding DetectProfileEncoding(std::string_view bytes);

// Stands in the narrow view for each code unit of 0x80 and above: no
// blank, line end, letter, digit, sign, point, comma, quote, bracket,
// equals sign or semicolon, so that it only ever belongs to a name or a
// value.
inline constexpr char kOtherUnit = '\x80';

class ProfileSource {
 public:
  // `bytes` is the file's contents and must outlive the source; `encoding`
  // is what DetectProfileEncoding says of them, or kBytes to read any file
  // as its bytes. For a UTF-16 file the narrow view is made here. May throw
  // std::bad_alloc.
  ProfileSource(std::string_view bytes, ProfileEncoding encoding);

  ProfileSource(const ProfileSource&) = delete;
  ProfileSource& operator=(const ProfileSource&) = delete;

  ProfileEncoding encoding() const { return encoding_; }
  bool IsUtf16() const { return encoding_ != ProfileEncoding::kBytes; }

  // What the line syntax reads: the bytes themselves, or the narrow view.
  std::string_view text() const { return IsUtf16() ? narrow_ : bytes_; }
  std::string_view bytes() const { return bytes_; }

  // Where position `at` of the text (at most its size) lies in the bytes.
  std::size_t ByteOffset(std::size_t at) const {
    return IsUtf16() ? 2 + 2 * at : at;
  }

  // Appends `ascii` to `out` in the file's encoding: as it is to a byte
  // file (any bytes then), one code unit per byte to a UTF-16 one (ASCII
  // only there).
  void AppendEncoded(std::string_view ascii, std::string* out) const;

  // Replaces `out` with the code units of the text at `span` of a UTF-16
  // file, as the file holds them. Only for a UTF-16 file.
  void CodeUnits(ProfileSpan span, std::u16string* out) const;

 private:
  std::string_view bytes_;
  ProfileEncoding encoding_;
  std::string narrow_;  // the narrow view of a UTF-16 file; empty otherwise
};

}  // namespace vx

#endif  // VEXTOR_PROFILE_PROFILE_SOURCE_H
