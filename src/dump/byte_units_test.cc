/*
 * Checks human_bytes at the limits of its units, at rounding steps, and at both ends of the 64-bit
 * range.
 */
#include "dump/byte_units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace telvix {
namespace {

TEST(ByteUnitsTest, HumanBytes) {
  // 1075 leaves 51 over 1024, and (510 + 512) / 1024 is 0 tenths; 1076 leaves 52, and (520 + 512)
  // / 1024 is 1.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1075, "1.0 KiB"},
      {1076, "1.1 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1.0 MiB"},
      {1048576 - 52, "1023.9 KiB"},
      {1048576 - 51, "1.0 MiB"},
      {39424, "38.5 KiB"},
      {-1, "-1 B"},
      {-1536, "-1.5 KiB"},
      {std::int64_t{1} << 40, "1.0 TiB"},
      {std::numeric_limits<std::int64_t>::max(), "8.0 EiB"},
      {std::numeric_limits<std::int64_t>::min(), "-8.0 EiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(human_bytes(bytes), text) << bytes;
}

}  // namespace
}  // namespace telvix
