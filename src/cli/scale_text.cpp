#include "cli/scale_text.h"

#include "platform/text_rules.h"

namespace vx {

int ReadScale(const char* text, std::int32_t* scale) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (IsWhiteSpace(*p)) ++p;  // what the formatted reader skips
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!IsDigit(*p)) return 0;

  // Capped just past the range, so that no run of digits can overflow.
  std::int32_t magnitude = 0;
  for (; IsDigit(*p); ++p) {
    if (magnitude <= -MIN_SCALE) magnitude = magnitude * 10 + (*p - '0');
  }
  while (IsWhiteSpace(*p)) ++p;  // what the formatted reader skips
  if (*p != '\0') return 0;

  const std::int32_t value = negative ? -magnitude : magnitude;
  if (value < MIN_SCALE || value > MAX_SCALE) return 0;
  *scale = value;
  return 1;
}

}  // namespace vx
