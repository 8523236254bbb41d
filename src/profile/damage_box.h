// One entry of a damage profile's BOXES section: a name and six numbers.
#ifndef VEXTOR_PROFILE_DAMAGE_BOX_H
#define VEXTOR_PROFILE_DAMAGE_BOX_H

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vx {

struct DamageBox {
  std::array<float, 6> values{};
  std::string name;
  std::size_t name_at = 0;  // where the name begins in the entry text
};

// Why an entry text could not be read as a damage box.
enum class EntryFault {
  kNone,
  kNoName,            // empty, or commas only
  kNothingPastName,   // the name runs to the end, or only blanks follow it
  kTooFewValues,      // the number list does not begin with six numbers
  kOutOfRange,        // a number is beyond the single precision range
};

// Reads an entry: leading commas are skipped; the name runs to the next
// comma; blanks after that comma are skipped; the number list runs to the
// next blank and must begin with six numbers separated by single commas,
// each number optionally preceded by white space other than the blank.
// Anything after the sixth number is ignored. Fills `box` as far as it got.
EntryFault ParseDamageBox(std::string_view entry, DamageBox* box);

// Appends each value of `box` after a comma, with two decimals
// (WriteTwoDecimals): what the entry for `box` holds after its name. Every
// value must be finite. ASCII only.
void AppendDamageBoxValues(const DamageBox& box, std::string* text);

}  // namespace vx

#endif  // VEXTOR_PROFILE_DAMAGE_BOX_H
