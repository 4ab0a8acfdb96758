#include "dump/byte_units.h"

#include <iterator>

namespace telvix {

std::string human_bytes(std::int64_t bytes) {
  const std::string sign = bytes < 0 ? "-" : "";
  // The magnitude, also of the smallest 64-bit value.
  const std::uint64_t magnitude =
      bytes < 0 ? ~static_cast<std::uint64_t>(bytes) + 1 : static_cast<std::uint64_t>(bytes);
  if (magnitude < 1024) return sign + std::to_string(magnitude) + " B";
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  std::uint64_t size = 1024;
  while (unit + 1 < std::size(kUnits) && magnitude / size >= 1024) {
    size *= 1024;
    ++unit;
  }
  std::uint64_t whole = magnitude / size;
  // The remainder is below 2^60, so ten times it stays within 64 bits.
  std::uint64_t tenths = (magnitude % size * 10 + size / 2) / size;
  if (tenths == 10) {
    ++whole;
    tenths = 0;
  }
  if (whole == 1024 && unit + 1 < std::size(kUnits)) {
    whole = 1;
    ++unit;
  }
  return sign + std::to_string(whole) + "." + std::to_string(tenths) + " " + kUnits[unit];
}

}  // namespace telvix
