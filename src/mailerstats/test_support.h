// Helpers shared by the mailer-statistics tests: whole byte strings compared
// with a hex dump of both sides on failure, and the error number of a call.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/run_error.h"

namespace telvix::testing_support {

// 16 bytes a line: offset, hex, printable characters.
inline std::string hex_dump(const std::string& bytes) {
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
    out += "  " + shown + "\n";
  }
  return out;
}

inline ::testing::AssertionResult same_bytes(const std::string& expected,
                                             const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
    ++first;
  }
  return ::testing::AssertionFailure()
         << "first difference at offset " << first << "\nexpected (" << expected.size()
         << " bytes):\n"
         << hex_dump(expected) << "actual (" << actual.size() << " bytes):\n"
         << hex_dump(actual);
}

// The error number that `call` raised, or -1 when it returned normally.
template <typename Call>
std::int16_t error_of(Call&& call) {
  try {
    call();
  } catch (const RunError& failure) {
    return failure.number;
  }
  return -1;
}

// Bytes written as hexadecimal pairs; blanks between them are ignored.
inline std::string from_hex(const std::string& hex) {
  std::string bytes;
  std::string pair;
  for (char c : hex) {
    if (c == ' ') continue;
    pair += c;
    if (pair.size() == 2) {
      bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
      pair.clear();
    }
  }
  return bytes;
}

}  // namespace telvix::testing_support
