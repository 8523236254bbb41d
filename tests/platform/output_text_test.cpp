// UTF-16 text in the encoding of the program's output: UTF-8 on POSIX; on
// Windows the ANSI code page (the cases are written for 1252, which
// cmake/wine-run gives every run under Wine), never with a look-alike for a
// character it lacks.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::plat {
namespace {

TEST(OutputTextTest, ConvertsUtf16ForTheOutput) {
  const struct {
    std::u16string units;
    const char* posix;
    const char* windows;
  } cases[] = {
      {u"", "", ""},
      {u"hull,1.00", "hull,1.00", "hull,1.00"},
      {u"é", "\xC3\xA9", "\xE9"},
      {u"Жhull", "\xD0\x96hull", "?hull"},
      {u"ā", "\xC4\x81", "?"},         // 1252's best fit would make it "a"
      {u"Ａ\"", "\xEF\xBC\xA1\"", "?\""},  // and this "A"
      {u"\U0001F600", "\xF0\x9F\x98\x80", "?"},
      {u"a\xD800z\xDC00", "a\xEF\xBF\xBDz\xEF\xBF\xBD", "a?z?"},
      {u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD", "??"},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    const std::string expected = c.windows;
#else
    const std::string expected = c.posix;
#endif
    std::string out = "kept|";
    SetLastError(0);
    ASSERT_NE(WideToOutputText(c.units.data(), c.units.size(), &out), 0) << expected;
    EXPECT_EQ(out, "kept|" + expected);
  }
}

}  // namespace
}  // namespace vx::plat
