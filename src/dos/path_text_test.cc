/*
 * Checks the root by itself, a path cut short by the count, and a count larger than the list, both
 * with a drive letter and for drive 0.
 */
#include "dos/path_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace telvix {
namespace {

TEST(PathTextTest, SpellsTheDriveAndTheFirstComponents) {
  const std::vector<std::string> path = {"FD", "LOGS", "DSZ.LOG"};
  struct Case {
    char drive;
    std::size_t count;
    const char* text;
  };
  const Case cases[] = {
      {'C', 0, "C:\\"},
      {'C', 1, "C:\\FD"},
      {'D', 3, "D:\\FD\\LOGS\\DSZ.LOG"},
      {'D', 9, "D:\\FD\\LOGS\\DSZ.LOG"},  // no more than there are
      {0, 0, "\\"},
      {0, 2, "\\FD\\LOGS"},
  };
  for (const Case& c : cases) {
    // The drive is printed as a number because drive 0 would put a NUL character into the message.
    EXPECT_EQ(dos_path_text(c.drive, path, c.count), c.text)
        << "drive " << static_cast<int>(c.drive) << ", " << c.count << " components";
  }
}

}  // namespace
}  // namespace telvix
