#include "common/data_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace telvix {
namespace {

TEST(DataLinesTest, CutAsACallReadsThem) {
  struct Case {
    std::string data;
    std::vector<std::string> lines;
    std::size_t first_odd_end;
  };
  const Case cases[] = {
      {"", {}, 0},
      {"A\r\nB\r\n", {"A", "B"}, 0},
      {"A\r\nB", {"A", "B"}, 0},  // the last line needs no end
      {"A\r\n\r\nC\r\n", {"A", "", "C"}, 0},
      {std::string("N\0U\0L\r\n", 7), {"NUL"}, 0},  // NULs are dropped
      {"A\nB\r\n", {"A\nB"}, 1},                    // an LF alone stays in its line
      {"A\n\rB\r\n", {"A\n\rB"}, 1},                // so does a CR right after it
      {"A\r\nB\rC\r\n", {"A", "B", "C"}, 2},        // a CR alone ends a line, oddly
      {"A\r", {"A"}, 0},                            // a CR at the very end ends it
  };
  for (const Case& c : cases) {
    std::size_t odd = 99;
    EXPECT_EQ(data_lines(c.data, &odd), c.lines) << c.data;
    EXPECT_EQ(odd, c.first_odd_end) << c.data;
  }
}

}  // namespace
}  // namespace telvix
