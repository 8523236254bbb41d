/*
 * Tests the reading of a damage-box entry, a name followed by six comma-separated numbers, and the
 * scaling of its values. ParseScaleFormat runs each text through ParseDamageBox, then ScaleValue
 * with the EffectiveScale of the scale, then test::FormatDamageBox. ExpectEntries feeds each case
 * through it with scale 2 and checks both the fault and the rewritten text. The scale tests check
 * how the scale keeps only its low sixteen bits, and how the product is rounded, against a
 * double-precision reference.
 */
#include "profile/damage_box.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "profile/format_text.h"
#include "profile/scale_value.h"

namespace vx {
namespace {

// What an entry becomes with scale 2: the rewritten text, or the fault.
struct EntryCase {
  std::string value;
  EntryFault fault;
  // Empty whenever fault is not kNone, since ParseScaleFormat formats nothing on a fault.
  std::string rewritten;
};

std::string ParseScaleFormat(const std::string& value, std::int32_t scale,
                             EntryFault* fault) {
  DamageBox box;
  *fault = ParseDamageBox(value, &box);
  // Returning before formatting is why every failing case expects "".
  if (*fault != EntryFault::kNone) return "";
  // Every value is multiplied by the same 16-bit scale; with scale 2, the values 1 through 6
  // become kScaled.
  for (float& v : box.values) v = ScaleValue(v, EffectiveScale(scale));
  return test::FormatDamageBox(box);
}

void ExpectEntries(const std::vector<EntryCase>& cases) {
  for (const auto& c : cases) {
    EntryFault fault = EntryFault::kNone;
    // Scale 2 is fixed for all table cases, so expected texts are the inputs doubled.
    const std::string rewritten = ParseScaleFormat(c.value, 2, &fault);
    EXPECT_EQ(fault, c.fault) << "value: " << c.value;
    EXPECT_EQ(rewritten, c.rewritten) << "value: " << c.value;
  }
}

constexpr auto kOk = EntryFault::kNone;
constexpr auto kCount = EntryFault::kTooFewValues;
// The values 1 through 6, doubled and written with two decimals.
const std::string kScaled = "2.00,4.00,6.00,8.00,10.00,12.00";

TEST(ParseDamageBoxTest, EntryTableWithScaleTwo) {
  // A number ends at the first character it cannot take: "6x" reads 6, and "0x10" reads 0. Leading
  // commas before the name are skipped, so ",1,2,3,4,5,6,7" has the name "1" and the values 2
  // through 7. Values past the sixth are ignored.
  ExpectEntries({
      {"head,1,2,3,4,5,6", kOk, "head," + kScaled},
      {",,head,1,2,3,4,5,6", kOk, "head," + kScaled},
      {"left arm,1,2,3,4,5,6", kOk, "left arm," + kScaled},
      {"head,  1,2,3,4,5,6", kOk, "head," + kScaled},
      {"head,1,\t2,3,4,5,6", kOk, "head," + kScaled},
      {"head,1,2,3,4,5,6 spare text", kOk, "head," + kScaled},
      {"head,1,2,3,4,5,6,7,8", kOk, "head," + kScaled},
      {"head,1,2,3,4,5,6x", kOk, "head," + kScaled},
      {"head,1,2,3,4,5,0x10", kOk, "head,2.00,4.00,6.00,8.00,10.00,0.00"},
      {"head,1e3,-.5,+2,5.,0.125,-0.0625", kOk,
       "head,2000.00,-1.00,4.00,10.00,0.25,-0.13"},
      {"head,1e,2,3,4,5,6", kOk, "head," + kScaled},
      {",1,2,3,4,5,6,7", kOk, "1,4.00,6.00,8.00,10.00,12.00,14.00"},
      {"head,1, 2,3,4,5,6", kCount, ""},
      {"head,1 ,2,3,4,5,6", kCount, ""},
      {"head,1,2,3,4,5", kCount, ""},
      {"head,1,,3,4,5,6", kCount, ""},
      {"head,,1,2,3,4,5,6", kCount, ""},
      {"head,0x1,2,3,4,5,6", kCount, ""},
      {"head,", EntryFault::kNothingPastName, ""},
      {"head,   ", EntryFault::kNothingPastName, ""},
      {"head", EntryFault::kNothingPastName, ""},
      {"", EntryFault::kNoName, ""},
      {",,,", EntryFault::kNoName, ""},
  });
}

TEST(ParseDamageBoxTest, NoNumberInAnyOfTheSixPlaces) {
  std::vector<EntryCase> cases;
  // No text here starts a number, and each one is tried at every one of the six places, giving 36
  // cases that all expect kCount.
  for (const char* bad : {".", "inf", "nan", "-", "e1", ""}) {
    for (int place = 0; place < 6; ++place) {
      std::string value = "head";
      for (int i = 0; i < 6; ++i) {
        value += ',';
        // For example, "." at place 2 gives "head,1,2,.,4,5,6".
        value += i == place ? std::string(bad) : std::to_string(i + 1);
      }
      cases.push_back({value, kCount, ""});
    }
  }
  ExpectEntries(cases);
}

TEST(ParseDamageBoxTest, WhiteSpaceOtherThanTheBlankMayPrecedeANumber) {
  ExpectEntries({
      {"head,\v1,\r2,\n3,\f4,\t\t5,6", kOk, "head," + kScaled},
      {"head,1\t,2,3,4,5,6", kCount, ""},  // but not follow one
      {"head,\t 1,2,3,4,5,6", kCount, ""},  // the blank ends the list
  });
}

TEST(ParseDamageBoxTest, NumbersBeyondSinglePrecisionAreRefused) {
  // 1e39 and -4e38 lie past the largest float, about 3.4e38. 1e-50 reads as 0, which is in range.
  ExpectEntries({
      {"head,1e39,2,3,4,5,6", EntryFault::kOutOfRange, ""},
      {"head,1,2,3,4,5,-4e38", EntryFault::kOutOfRange, ""},
      {"head,1e39,2", kCount, ""},  // the count is checked first
      {"head,1e-50,2,3,4,5,6", kOk, "head,0.00,4.00,6.00,8.00,10.00,12.00"},
  });
}

TEST(ParseDamageBoxTest, LongEntriesAreNeitherCutNorLimited) {
  const std::string name(1000, 'n');
  // 10^30 reads as the nearest float. Doubled, its digits past the seventeenth are written as
  // zeros.
  const std::string big = "1" + std::string(30, '0');
  ExpectEntries({
      {name + ",1,2,3,4,5,6", kOk, name + "," + kScaled},
      {"head,1,2,3,4,5," + std::string(300, '0') + "6", kOk, "head," + kScaled},
      {"head," + big + ",1,1,1,1,1", kOk,
       "head,2000000030094932400000000000000.00,2.00,2.00,2.00,2.00,2.00"},
  });
}

TEST(ScaleValueTest, UsesTheLowSixteenBitsAsASignedNumber) {
  const struct {
    std::int32_t scale;
    // The low sixteen bits taken as int16. For example, 65538 is 0x10002, giving 2, and -65536
    // leaves low bits 0, giving 0.
    std::int16_t effective;
  } cases[] = {
      {2, 2},           {65538, 2},  {65535, -1},         {32768, -32768},
      {32767, 32767},   {-1, -1},    {-65536, 0},         {0x7FFFFFFF, -1},
      {-2147483647 - 1, 0},          {-32769, 32767},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EffectiveScale(c.scale), c.effective) << c.scale;
  }
}

TEST(ScaleValueTest, RoundsTheExactProductTiesToEven) {
  const float max = std::numeric_limits<float>::max();
  const float inf = std::numeric_limits<float>::infinity();
  // 8388609 * 3 = 25165827 lies halfway between 25165826 and 25165828;
  // the even significand wins.
  EXPECT_EQ(ScaleValue(8388609.0f, 3), 25165828.0f);
  EXPECT_EQ(ScaleValue(-8388609.0f, 3), -25165828.0f);
  EXPECT_EQ(ScaleValue(8388611.0f, 3), 25165832.0f);  // 25165833: down to even
  // 16777215 * -32768 = -549755781120 needs only 24 significant bits, so the product is exact.
  EXPECT_EQ(ScaleValue(16777215.0f, -32768), -549755781120.0f);
  EXPECT_EQ(ScaleValue(0.1f, 10), 1.0f);
  EXPECT_EQ(ScaleValue(max, 1), max);
  // The product exceeds the largest float and becomes infinity, while max / 2 times 2 stays max.
  EXPECT_EQ(ScaleValue(max, 2), inf);
  EXPECT_EQ(ScaleValue(max / 2, -3), -inf);
  EXPECT_EQ(ScaleValue(-1.0f, 0), 0.0f);
  EXPECT_EQ(ScaleValue(max / 2, 2), max);
  EXPECT_EQ(ScaleValue(std::numeric_limits<float>::denorm_min(), -3),
            -3 * std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(ScaleValue(std::numeric_limits<float>::min(), 32767),
            32767 * std::numeric_limits<float>::min());
}

TEST(ScaleValueTest, MatchesCorrectlyRoundedProductsOnRandomValues) {
  // The double product is exact at these sizes; stored through volatile it
  // is rounded exactly once to single precision, which makes it a reference.
  std::mt19937 rng(5);
  for (int i = 0; i < 100000; ++i) {
    // The mask clears the lowest exponent bit, so the exponent is never all ones and no value is
    // infinite or NaN.
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(rng()) & 0xFF7FFFFFu);
    // The scales are random 16-bit values, negatives and zero included.
    const auto scale = static_cast<std::int16_t>(rng());
    volatile double product = static_cast<double>(value) * scale;
    volatile float expected = static_cast<float>(product);
    // Comparing bit patterns also checks the sign of zero results.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ScaleValue(value, scale)),
              std::bit_cast<std::uint32_t>(static_cast<float>(expected)))
        << std::hexfloat << value << " * " << scale;
  }
}

}  // namespace
}  // namespace vx
