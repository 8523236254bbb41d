// The entry parser and formatter.
//
// The input is an entry's value text. An entry that parses is formatted,
// and the text formatted parses again to the same name and to values that
// are written the same way; text after a blank that ends the number list
// changes nothing. A rescaled entry, as the program writes it, parses again
// too. An entry that does not parse fails for the reason its text shows.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "profile/damage_box.h"
#include "profile/format_text.h"
#include "profile/scale_value.h"

namespace vx::fuzz {
namespace {

std::string Values(const DamageBox& box) {
  std::string text;
  for (const float value : box.values) text += " " + test::FormatTwoDecimals(value);
  return text;
}

// A formatted entry read back: the same name, and values that are written
// as they were ("-0.00" reads as a zero, which is written "0.00").
void CheckReadsBack(const DamageBox& box, const std::string& text) {
  VX_FUZZ_CHECK(text.starts_with(box.name + ","), Shown(text));
  DamageBox again;
  const EntryFault fault = ParseDamageBox(text, &again);
  VX_FUZZ_CHECK(
      fault == EntryFault::kNone,
      Shown(text) + " fails with " + std::to_string(static_cast<int>(fault)));
  VX_FUZZ_CHECK(again.name == box.name,
                Shown(text) + ": name " + Shown(again.name));
  for (std::size_t i = 0; i < box.values.size(); ++i) {
    const std::string written = test::FormatTwoDecimals(box.values[i]);
    const std::string expected = written == "-0.00" ? "0.00" : written;
    VX_FUZZ_CHECK(test::FormatTwoDecimals(again.values[i]) == expected,
                  Shown(text) + ": read back as" + Values(again));
  }
}

// Why an entry that does not parse fails, seen from its text.
void CheckFault(std::string_view entry, EntryFault fault) {
  const bool commas_only =
      entry.find_first_not_of(',') == std::string_view::npos;
  VX_FUZZ_CHECK((fault == EntryFault::kNoName) == commas_only, Shown(entry));
  if (commas_only) return;
  const std::size_t name_end = entry.find(',', entry.find_first_not_of(','));
  const bool nothing_past_name =
      name_end == std::string_view::npos ||
      entry.find_first_not_of(' ', name_end + 1) == std::string_view::npos;
  VX_FUZZ_CHECK(
      (fault == EntryFault::kNothingPastName) == nothing_past_name,
      Shown(entry) + " fails with " + std::to_string(static_cast<int>(fault)));
}

void CheckEntry(std::string_view entry) {
  DamageBox box;
  const EntryFault fault = ParseDamageBox(entry, &box);
  CheckFault(entry, fault);
  if (fault != EntryFault::kNone) return;

  VX_FUZZ_CHECK(!box.name.empty() && box.name.find(',') == std::string::npos,
                Shown(entry) + ": name " + Shown(box.name));
  VX_FUZZ_CHECK(entry.find(box.name) == entry.find_first_not_of(','),
                Shown(entry) + ": name " + Shown(box.name));
  for (const float value : box.values) {
    VX_FUZZ_CHECK(std::isfinite(value), Shown(entry) + ":" + Values(box));
  }

  const std::string text = test::FormatDamageBox(box);
  CheckReadsBack(box, text);

  DamageBox tailed;
  VX_FUZZ_CHECK(ParseDamageBox(std::string(entry) + " 1,2,3,4,5,6", &tailed) ==
                        EntryFault::kNone &&
                    test::FormatDamageBox(tailed) == text,
                Shown(entry) + ": a tail after a blank changes it");

  for (const std::int16_t scale : {std::int16_t{2}, std::int16_t{-1}}) {
    DamageBox scaled = box;
    bool finite = true;
    for (float& value : scaled.values) {
      value = ScaleValue(value, scale);
      finite = finite && std::isfinite(value);
    }
    if (finite) CheckReadsBack(scaled, test::FormatDamageBox(scaled));
  }
}

}  // namespace
}  // namespace vx::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  vx::fuzz::CheckEntry(vx::fuzz::InputText(data, size));
  return 0;
}
