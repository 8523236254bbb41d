#include "profile/damage_box.h"

#include <cmath>

#include "platform/text_rules.h"
#include "profile/decimal_number.h"

namespace vx {
namespace {

// White space that may stand before a number. The blank is not among them:
// it ends the number list.
bool IsSpaceBeforeNumber(char c) { return IsWhiteSpace(c) && c != ' '; }

// Reads up to six comma-separated numbers; returns how many were read.
std::size_t ReadNumberList(std::string_view list, DamageBox* box) {
  std::size_t count = 0;
  std::size_t at = 0;
  while (count < box->values.size()) {
    if (count > 0) {
      if (at >= list.size() || list[at] != ',') break;
      ++at;
    }
    while (at < list.size() && IsSpaceBeforeNumber(list[at])) ++at;
    std::size_t used = 0;
    if (!ReadDecimalNumber(list.substr(at), &box->values[count], &used)) break;
    at += used;
    ++count;
  }
  return count;
}

}  // namespace

EntryFault ParseDamageBox(std::string_view entry, DamageBox* box) {
  const std::size_t name_start = entry.find_first_not_of(',');
  if (name_start == std::string_view::npos) return EntryFault::kNoName;
  const std::size_t name_end = entry.find(',', name_start);
  // Assigned in place: a box reused for entry after entry keeps its buffer.
  box->name.assign(entry.substr(name_start, name_end - name_start));
  box->name_at = name_start;
  if (name_end == std::string_view::npos) return EntryFault::kNothingPastName;

  const std::size_t list_start = entry.find_first_not_of(' ', name_end + 1);
  if (list_start == std::string_view::npos) {
    return EntryFault::kNothingPastName;
  }
  const std::size_t list_end = entry.find(' ', list_start);
  const std::string_view list =
      entry.substr(list_start, list_end == std::string_view::npos
                                   ? std::string_view::npos
                                   : list_end - list_start);
  if (ReadNumberList(list, box) < box->values.size()) {
    return EntryFault::kTooFewValues;
  }
  for (const float value : box->values) {
    if (std::isinf(value)) return EntryFault::kOutOfRange;
  }
  return EntryFault::kNone;
}

void AppendDamageBoxValues(const DamageBox& box, std::string* text) {
  // The six values go in at once.
  constexpr std::size_t kValues = std::tuple_size_v<decltype(DamageBox::values)>;
  char values[kValues * (1 + kMaxTwoDecimalsLength)];
  std::size_t length = 0;
  for (const float value : box.values) {
    values[length++] = ',';
    length += WriteTwoDecimals(value, values + length);
  }
  text->append(values, length);
}

}  // namespace vx
