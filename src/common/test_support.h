// Small helpers shared by the text, number and encoding tests: the RunError
// number of a call, and byte strings compared with a dump of both sides.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "common/run_error.h"

namespace telvix {

// The RunError number that `call` raises, or -1 when it raises none.
template <typename Call>
int error_of(Call&& call) {
  try {
    call();
  } catch (const RunError& failure) {
    return failure.number;
  }
  return -1;
}

// 16 bytes a line: offset, hex bytes, then the printable characters.
inline std::string hex_dump(const std::string& bytes) {
  if (bytes.empty()) return "  (empty)\n";
  std::string out;
  char cell[32];
  for (std::size_t line = 0; line < bytes.size(); line += 16) {
    std::snprintf(cell, sizeof cell, "%6zu ", line);
    out += cell;
    std::string shown;
    for (std::size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::snprintf(cell, sizeof cell, " %02X", static_cast<unsigned>(c));
        out += cell;
        shown += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
      } else {
        out += "   ";
      }
    }
    out += "  |" + shown + "|\n";
  }
  return out;
}

// For EXPECT_PRED_FORMAT2: equal byte strings, or both dumped.
inline ::testing::AssertionResult same_bytes(const char* expected_expr, const char* actual_expr,
                                             const std::string& expected,
                                             const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual_expr << " differs from " << expected_expr << "\nexpected (" << expected.size()
         << " bytes):\n"
         << hex_dump(expected) << "actual (" << actual.size() << " bytes):\n"
         << hex_dump(actual);
}

}  // namespace telvix

#define EXPECT_BYTES_EQ(expected, actual) \
  EXPECT_PRED_FORMAT2(::telvix::same_bytes, expected, actual)
