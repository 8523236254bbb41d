// The lines of a text, each with its line end, for tests that compare
// output line by line.
#ifndef VEXTOR_TESTS_SUPPORT_LINES_H
#define VEXTOR_TESTS_SUPPORT_LINES_H

#include <string>
#include <vector>

namespace vx::test {

// Every line keeps its '\n'; a last line without one is kept as it is.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

}  // namespace vx::test

#endif  // VEXTOR_TESTS_SUPPORT_LINES_H
