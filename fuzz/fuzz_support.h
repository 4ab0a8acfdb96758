// What the fuzz targets share: a broken property ends the process with a
// report (libFuzzer keeps the input as a crash; the corpus replay fails). The
// RunError number of a call and bytes shown readably come from test_bytes.h.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/test_bytes.h"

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

}  // namespace telvix::fuzz

// Checks a property of the input; `detail` is evaluated only when it is broken.
#define FUZZ_REQUIRE(condition, detail)                             \
  do {                                                              \
    if (!(condition)) ::telvix::fuzz::broken(#condition, (detail)); \
  } while (false)
