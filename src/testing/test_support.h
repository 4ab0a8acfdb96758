// The unit tests' helpers: those of test_bytes.h, and byte strings compared
// with a dump of both sides on failure.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "common/byte_scan.h"
#include "platform/file_system.h"
#include "platform/host_cpu.h"
#include "testing/test_bytes.h"

namespace telvix {

// Host errors in a test's failure message: the kind, the errno, the detail.
inline void PrintTo(HostError::Kind kind, std::ostream* out) { *out << host_error_name(kind); }
inline void PrintTo(const HostError& error, std::ostream* out) {
  *out << host_error_name(error) << " (errno " << error.errno_value << ", "
       << host_detail_name(error.detail) << ")";
}

// Makes the scans use only the vectors every x86-64 has (`only`), or again
// the widest ones this machine has. The program itself never changes the
// choice it made at start-up; only the tests do, through this.
inline void use_baseline_vectors_only(bool only) {
  byte_scan_detail::use_avx2 = host_has_avx2() && !only;
}

// Runs `check` with the widest vectors the scans use here, then, on a machine
// that has AVX2, again with the narrower vectors every x86-64 has, so that
// both forms of the scans are checked.
template <typename Check>
void with_each_vector_width(Check check) {
  check();
  if (!machine_has_avx2()) return;
  struct Baseline {
    Baseline() { use_baseline_vectors_only(true); }
    ~Baseline() { use_baseline_vectors_only(false); }
  } baseline;
  check();
}

// For EXPECT_PRED_FORMAT2: equal byte strings, or the offset of the first
// difference and both sides dumped.
inline ::testing::AssertionResult same_bytes(const char* expected_expr, const char* actual_expr,
                                             const std::string& expected,
                                             const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  std::size_t first = 0;
  while (first < expected.size() && first < actual.size() && expected[first] == actual[first]) {
    ++first;
  }
  return ::testing::AssertionFailure()
         << actual_expr << " differs from " << expected_expr << " first at offset " << first
         << "\nexpected (" << expected.size() << " bytes):\n"
         << hex_dump(expected) << "actual (" << actual.size() << " bytes):\n"
         << hex_dump(actual);
}

}  // namespace telvix

// Byte strings compared whole; on failure both are shown as hex dumps.
#define EXPECT_BYTES_EQ(expected, actual) \
  EXPECT_PRED_FORMAT2(::telvix::same_bytes, expected, actual)
