// Small helpers shared by the tests: the RunError number of a call, and a byte
// dump for comparing texts.
#pragma once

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

inline std::string hex_dump(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(bytes[i]));
    if (i > 0) out += (i % 16 == 0) ? "\n" : " ";
    out += buffer;
  }
  return out;
}

}  // namespace telvix

// Compares two byte strings and shows both as hex on failure.
#define EXPECT_BYTES_EQ(expected, actual)                                      \
  EXPECT_EQ(expected, actual) << "expected:\n"                                 \
                              << ::telvix::hex_dump(expected) << "\nactual:\n" \
                              << ::telvix::hex_dump(actual)
