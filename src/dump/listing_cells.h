// What the two listings of telvix-dump show alike: a counted name, and the
// bytes TELVIX does not use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dump/dump_text.h"
#include "mailerstats/records.h"

namespace telvix {

// A counted name: its meaningful characters, shown by printable_text, and
// whether the length byte claims more than the field holds.
struct CountedName {
  std::string text;
  unsigned length;
  bool overlong;
};
CountedName counted_name(const std::string& record, std::size_t offset, std::size_t capacity,
                         QuoteMark quote);
// The name in double quotes as the columns show it, with its length byte
// when that claims more than the field's `capacity`.
std::string shown_name(const CountedName& name, std::size_t capacity);

// The title words of the bytes TELVIX does not use.
inline constexpr char kUnusedByTelvix[] = "unused by TELVIX";
// The CSV column of the bytes of `range` that TELVIX does not use, named by
// their offsets: "unused_156_163".
std::string unused_column(ByteRange range);
// The bytes of `range` of a record as hex pairs joined by `separator`.
std::string range_hex(std::string_view record, ByteRange range, std::string_view separator);

}  // namespace telvix
