/*
 * Builds text from raw bytes, counts and cells without keeping any state; bytes are to be escaped
 * before they are padded, because the width counts the characters of the text as given.
 */
#include "dump/dump_text.h"

#include "common/text.h"

namespace telvix {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Takes an unsigned char because a negative char would index outside the digits: 0xA7 gives digits
// 10 and 7, "A7".
void append_hex(std::string& text, unsigned char code) {
  text += kHexDigits[code >> 4];
  text += kHexDigits[code & 0xF];
}

}  // namespace

std::string counted(std::uint64_t count, const char* one, const char* more) {
  return std::to_string(count) + (count == 1 ? one : more);
}

std::string printable_text(std::string_view bytes, QuoteMark quote) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    const auto code = static_cast<unsigned char>(c);
    // Doubled so that a backslash in the data cannot be taken for the start of an escape.
    if (c == '\\') {
      text += "\\\\";
    } else if (code >= 0x20 && code < 0x7F && (c != '"' || quote == QuoteMark::kKept)) {
      text += c;
    } else {
      text += "\\x";
      append_hex(text, code);
    }
  }
  return text;
}

std::string hex_bytes(std::string_view bytes, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) text += separator;
    append_hex(text, static_cast<unsigned char>(bytes[i]));
  }
  return text;
}

std::string quoted_text(std::string_view bytes) { return in_quotes(printable_text(bytes)); }

std::string records_phrase(std::uint64_t count) { return counted(count, " record", " records"); }

std::string bytes_phrase(std::uint64_t count) { return counted(count, " byte", " bytes"); }

// Text wider than the column is returned whole, never cut; the test also keeps the unsigned
// subtraction from wrapping.
std::string pad_left(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace telvix
