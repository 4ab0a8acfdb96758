// Small helpers shared by the unit tests and the fuzz targets: the RunError
// a call raises, or its number, byte strings written as hex pairs, and byte strings shown on
// one line or as a hex dump. Nothing here needs a test framework.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/run_error.h"

namespace telvix {

// The RunError that `steps` raise, with its facts; none when they raise none.
template <typename Steps>
std::optional<RunError> failure_raised(Steps&& steps) {
  try {
    steps();
  } catch (const RunError& failure) {
    return failure;
  }
  return std::nullopt;
}

// The RunError number that `call` raises, or -1 when it raises none.
template <typename Call>
std::int16_t error_of(Call&& call) {
  const std::optional<RunError> failure = failure_raised(call);
  return failure ? failure->number : std::int16_t{-1};
}

// Bytes written as hexadecimal pairs ("CB07 0300"); blanks between them are
// ignored.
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

namespace test_support_detail {
// Printable ASCII as it is; a backslash, `also` and every other byte as \xNN.
inline std::string escaped(const std::string& bytes, char also) {
  std::string out;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127 && c != '\\' && c != also) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(u));
      out += hex;
    }
  }
  return out;
}
}  // namespace test_support_detail

// A byte string on one row: printable ASCII as it is, a backslash and every
// other byte as \xNN. Two dumps are equal exactly when the bytes are.
inline std::string dump(const std::string& bytes) {
  return test_support_detail::escaped(bytes, '\0');
}

// The same in double quotes, a quote inside shown as \x22.
inline std::string quoted(const std::string& bytes) {
  return "\"" + test_support_detail::escaped(bytes, '"') + "\"";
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

}  // namespace telvix
