// The small profile of the end-to-end tests: one box, as written, rescaled
// once and twice by 2, and as the update lists it; and a companion's
// contents.
#ifndef VEXTOR_TESTS_SUPPORT_ONE_BOX_PROFILE_H
#define VEXTOR_TESTS_SUPPORT_ONE_BOX_PROFILE_H

#include <string>

namespace vx::test {

inline const std::string kProfile = "[BOXES]\nBox1=hull,1,2,3,4,5,6\n";
inline const std::string kOnce =
    "[BOXES]\nBox1=hull,2.00,4.00,6.00,8.00,10.00,12.00\n";
inline const std::string kTwice =
    "[BOXES]\nBox1=hull,4.00,8.00,12.00,16.00,20.00,24.00\n";
// The listing of an update of kProfile, after the file's heading.
inline const std::string kListing =
    "  Box1 = hull,1,2,3,4,5,6\n"
    "          hull,2.00,4.00,6.00,8.00,10.00,12.00\n";
inline const std::string kCompanion = "collision cache\n";

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_ONE_BOX_PROFILE_H
