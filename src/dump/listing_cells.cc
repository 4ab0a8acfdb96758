/*
 * Turns raw record bytes into the cell texts that listings print: counted_name reads a
 * length-prefixed name, and shown_name adds a remark when that length exceeds the field.
 */
#include "dump/listing_cells.h"

#include "common/encoding.h"
#include "common/text.h"

namespace telvix {

CountedName counted_name(const std::string& record, std::size_t offset, std::size_t capacity,
                         QuoteMark quote) {
  // Without the cast, a length byte from 80h on could turn negative and become a huge unsigned
  // number.
  const unsigned length = static_cast<unsigned char>(record[offset]);
  return {printable_text(counted_text(record, offset, capacity), quote), length, length > capacity};
}

std::string shown_name(const CountedName& name, std::size_t capacity) {
  std::string shown = in_quotes(name.text);
  if (name.overlong) {
    shown += "  (length byte " + std::to_string(name.length) + ", field holds " +
             std::to_string(capacity) + ")";
  }
  return shown;
}

std::string range_hex(std::string_view record, ByteRange range, std::string_view separator) {
  // `last` is inclusive: 156 to 163 is 8 bytes.
  return hex_bytes(record.substr(range.first, range.last - range.first + 1), separator);
}

std::string unused_column(ByteRange range) {
  return "unused_" + std::to_string(range.first) + "_" + std::to_string(range.last);
}

}  // namespace telvix
