// How integers and counted strings are laid out inside the mailer's records.
// A record area is a Text of exactly one record length. Integers are
// little-endian two's complement.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/text.h"

namespace telvix {

Text pack_word(std::int16_t value);  // 2 bytes, low byte first
Text pack_long(std::int32_t value);  // 4 bytes, lowest byte first
// The first 2 (4) characters read as a signed value; RunError 5 when t is shorter.
std::int16_t unpack_word(const Text& t);
std::int32_t unpack_long(const Text& t);

// Overwrites bytes [offset, offset + bytes.size()) of record with bytes.
void put_bytes(Text& record, std::size_t offset, const Text& bytes);
// Bytes [offset, offset + count) of record.
Text get_bytes(const Text& record, std::size_t offset, std::size_t count);

// A CountedString of capacity N stands at record[offset]: one length byte, then
// N character bytes, NUL-filled. store_counted writes t there; a text longer
// than N (but at most 255) is cut to N characters with N as its length byte, so
// that the length byte never points past the field. A text longer than 255
// characters raises RunError 5 (kNameLength, its length and the limit) and
// leaves the field unchanged.
inline constexpr std::size_t kMaxCountedText = 255;
void store_counted(Text& record, std::size_t offset, std::size_t capacity, const Text& t);
// The field's meaningful characters: the first min(length byte, N) characters.
Text counted_text(const Text& record, std::size_t offset, std::size_t capacity);

}  // namespace telvix
