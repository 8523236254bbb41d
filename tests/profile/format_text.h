// The program's writers of numbers and entries, each giving a string: for
// tests and fuzz targets that compare what they write.
#ifndef VEXTOR_TESTS_PROFILE_FORMAT_TEXT_H
#define VEXTOR_TESTS_PROFILE_FORMAT_TEXT_H

#include <string>

#include "profile/damage_box.h"

namespace vx::test {

// What WriteTwoDecimals writes for `value`, which must be finite.
std::string FormatTwoDecimals(float value);

// The entry text for `box`: its name, then what AppendDamageBoxValues
// appends. Every value must be finite.
std::string FormatDamageBox(const DamageBox& box);

}  // namespace vx::test

#endif  // VEXTOR_TESTS_PROFILE_FORMAT_TEXT_H
