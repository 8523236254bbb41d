/*
 * Gives a profile's bytes a readable text and maps positions back to them. For a UTF-16 file, the
 * constructor decodes each two-byte code unit after the mark into one narrow character. ByteOffset
 * turns a narrow position into 2 + 2 * position. AppendEncoded writes new ASCII text in the file's
 * byte order, and CodeUnits recovers the original units of a span for display.
 */
#include "profile/profile_source.h"

namespace vx {
namespace {

constexpr std::string_view kLittleEndianMark = "\xFF\xFE";
constexpr std::string_view kBigEndianMark = "\xFE\xFF";

// The code unit whose two bytes begin at `at`.
char16_t UnitAt(std::string_view bytes, std::size_t at, ProfileEncoding encoding) {
  // Casting to unsigned char keeps a high byte from sign-extending before the shift and OR.
  const auto first = static_cast<unsigned char>(bytes[at]);
  const auto second = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<char16_t>(encoding == ProfileEncoding::kUtf16Le
                                   ? first | second << 8
                                   : first << 8 | second);
}

}  // namespace

ProfileEncoding DetectProfileEncoding(std::string_view bytes) {
  if (bytes.starts_with(kLittleEndianMark)) return ProfileEncoding::kUtf16Le;
  if (bytes.starts_with(kBigEndianMark)) return ProfileEncoding::kUtf16Be;
  return ProfileEncoding::kBytes;
}

ProfileSource::ProfileSource(std::string_view bytes, ProfileEncoding encoding)
    : bytes_(bytes), encoding_(encoding) {
  if (!IsUtf16()) return;
  // The bytes after the two-byte mark are halved, so a last odd byte is dropped: 7 bytes give (7 -
  // 2) / 2 = 2 units. The size check keeps the subtraction from wrapping.
  const std::size_t units = bytes_.size() < 2 ? 0 : (bytes_.size() - 2) / 2;
  narrow_.resize(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = UnitAt(bytes_, ByteOffset(i), encoding_);
    narrow_[i] = unit < 0x80 ? static_cast<char>(unit) : kOtherUnit;
  }
}

void ProfileSource::AppendEncoded(std::string_view ascii, std::string* out) const {
  if (!IsUtf16()) {
    out->append(ascii);
    return;
  }
  for (const char c : ascii) {
    // A little-endian unit puts the ASCII byte first and its zero high byte second.
    if (encoding_ == ProfileEncoding::kUtf16Le) {
      out->push_back(c);
      out->push_back('\0');
    } else {
      out->push_back('\0');
      out->push_back(c);
    }
  }
}

void ProfileSource::CodeUnits(ProfileSpan span, std::u16string* out) const {
  out->clear();
  if (!IsUtf16()) return;
  out->reserve(span.end - span.begin);
  for (std::size_t at = span.begin; at < span.end; ++at) {
    out->push_back(UnitAt(bytes_, ByteOffset(at), encoding_));
  }
}

}  // namespace vx
