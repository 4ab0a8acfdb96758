// Record bytes written out by offset, for tests of what reads the mailer's
// records: so that a wrong offset in the program shows up as a wrong value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvix {

// `value` as `width` little-endian bytes at `offset`.
inline void put_integer(std::string& record, std::size_t offset, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    record[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// A counted name at `offset`: its length byte, then its bytes.
inline void put_counted(std::string& record, std::size_t offset, std::string_view name) {
  record[offset] = static_cast<char>(name.size());
  record.replace(offset + 1, name.size(), name);
}

}  // namespace telvix
