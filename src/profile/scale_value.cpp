#include "profile/scale_value.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace vx {
namespace {

constexpr std::uint32_t kFractionMask = (1u << 23) - 1;
constexpr std::uint32_t kHiddenBit = 1u << 23;
constexpr int kMinExponent = -149;  // of the smallest step, 2^-149
constexpr std::uint32_t kInfinityBits = 0x7F800000u;

// The single precision bits of the magnitude m * 2^k, m < 2^25 and
// k >= -149: normalised where the range allows, an infinity beyond it.
std::uint32_t ComposeBits(std::uint64_t m, int k) {
  const int shift = std::min(24 - static_cast<int>(std::bit_width(m)), k - kMinExponent);
  if (shift > 0) {
    m <<= shift;
    k -= shift;
  } else if (shift < 0) {  // 2^24 after rounding up
    m >>= 1;
    ++k;
  }
  if (m < kHiddenBit) return static_cast<std::uint32_t>(m);  // subnormal
  // m * 2^k = 1.f * 2^(k + 23); the exponent field is biased by 127.
  const int biased = k + 23 + 127;
  if (biased >= 255) return kInfinityBits;
  return (static_cast<std::uint32_t>(biased) << 23) |
         (static_cast<std::uint32_t>(m) & kFractionMask);
}

}  // namespace

std::int16_t EffectiveScale(std::int32_t scale) {
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(scale) & 0xFFFFu);
}

// The product is formed and rounded in integers rather than by converting a
// double product: on 32-bit x86 the floating-point unit may keep excess
// precision, and then neither the rounding nor the range check would be
// dependable.
float ScaleValue(float value, std::int16_t scale) {
  if (value == 0.0f || scale == 0) return value * static_cast<float>(scale);

  // value = +-m * 2^k exactly, m < 2^24; the product m * |scale| < 2^40.
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t exponent_field = (bits >> 23) & 0xFF;
  const std::uint32_t m =
      exponent_field == 0 ? bits & kFractionMask : (bits & kFractionMask) | kHiddenBit;
  int k = static_cast<int>(exponent_field == 0 ? 1 : exponent_field) - 150;
  const bool negative = ((bits >> 31) != 0) != (scale < 0);
  std::uint64_t magnitude = std::uint64_t{m} * static_cast<std::uint64_t>(
                                                   scale < 0 ? -scale : scale);

  // Keep 24 significant bits, but no bit below 2^-149; ties to even.
  const int width = static_cast<int>(std::bit_width(magnitude));
  const int drop = std::max(width - 24, kMinExponent - k);
  if (drop > 0) {
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    const std::uint64_t rest = magnitude & ((half << 1) - 1);
    magnitude >>= drop;
    if (rest > half || (rest == half && (magnitude & 1) != 0)) ++magnitude;
    k += drop;
  }
  const std::uint32_t result = ComposeBits(magnitude, k);
  return std::bit_cast<float>(negative ? result | 0x80000000u : result);
}

}  // namespace vx
