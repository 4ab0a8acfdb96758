// What the fuzz targets share: a broken property ends the process with a
// report (libFuzzer keeps the input as a crash; the corpus replay fails), the
// RunError number of a call, and bytes shown so that every byte can be read.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/run_error.h"

namespace telvix::fuzz {

// The input file being replayed, named in the report of a broken property.
inline std::string& current_input() {
  static std::string name;
  return name;
}

[[noreturn]] inline void broken(const char* property, const std::string& detail) {
  std::fprintf(stderr, "broken property: %s\n%s\n", property, detail.c_str());
  if (!current_input().empty()) std::fprintf(stderr, "input: %s\n", current_input().c_str());
  std::fflush(stderr);
  std::abort();
}

// The RunError number that `call` raises, or -1 when it raises none.
template <typename Call>
int run_error_of(Call&& call) {
  try {
    call();
  } catch (const RunError& failure) {
    return failure.number;
  }
  return -1;
}

// Printable ASCII as it is, every other byte as \xNN, in quotes.
inline std::string shown(const std::string& bytes) {
  std::string out = "\"";
  char cell[8];
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127 && c != '\\' && c != '"') {
      out += c;
    } else {
      std::snprintf(cell, sizeof cell, "\\x%02X", static_cast<unsigned>(u));
      out += cell;
    }
  }
  return out + "\"";
}

}  // namespace telvix::fuzz

// Checks a property of the input; `detail` is evaluated only when it is broken.
#define FUZZ_REQUIRE(condition, detail)                             \
  do {                                                              \
    if (!(condition)) ::telvix::fuzz::broken(#condition, (detail)); \
  } while (false)
