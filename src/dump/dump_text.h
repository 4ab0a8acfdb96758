// How telvix-dump writes the bytes of a record as text, and pads the cells of
// its columns. These rules are part of its output: the manual page tells them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvix {

// How a double quote stands in printable_text: escaped in the columns, where
// names stand in double quotes; kept in CSV, whose quoting doubles it.
enum class QuoteMark { kEscaped, kKept };

// Bytes as plain ASCII: the printable characters as they are, except "\" as
// "\\" and, when escaped, the double quote as "\x22"; every other byte as
// "\xHH".
std::string printable_text(std::string_view bytes, QuoteMark quote = QuoteMark::kEscaped);
// Bytes as upper-case hex pairs separated by `separator`.
std::string hex_bytes(std::string_view bytes, std::string_view separator);
// The bytes by printable_text, in double quotes.
std::string quoted_text(std::string_view bytes);
// The count and the word for it: counted(1, " record", " records") is
// "1 record", counted(2, ...) "2 records".
std::string counted(std::uint64_t count, const char* one, const char* more);
// "1 record", "2 records".
std::string records_phrase(std::uint64_t count);
// "1 byte", "2 bytes".
std::string bytes_phrase(std::uint64_t count);
// `text` with blanks in front (pad_left) or behind (pad_right) up to `width`.
std::string pad_left(const std::string& text, std::size_t width);
std::string pad_right(const std::string& text, std::size_t width);

}  // namespace telvix
