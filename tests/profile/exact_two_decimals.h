// The two-decimal writer done the long way, as a reference for the fast
// one: the exact decimal expansion of the value in multi-word arithmetic,
// rounded as text, first to 17 significant digits and then at the second
// decimal, both half away from zero. Slow; for tests and checks only.
#ifndef VEXTOR_TESTS_PROFILE_EXACT_TWO_DECIMALS_H
#define VEXTOR_TESTS_PROFILE_EXACT_TWO_DECIMALS_H

#include <string>

namespace vx::test {

// `value` must be finite.
std::string FormatTwoDecimalsExactly(float value);

}  // namespace vx::test

#endif  // VEXTOR_TESTS_PROFILE_EXACT_TWO_DECIMALS_H
