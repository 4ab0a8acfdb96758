#include "common/shown_text.h"

#include <cstddef>
#include <cstdint>

namespace telvix {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// How many bytes from `at` make one UTF-8 sequence of a printable character
// (U+00A0 on, no overlong form, no surrogate); 0 when they do not.
std::size_t printable_sequence(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF) return 0;  // overlong, or past Unicode
  if (code >= 0xD800 && code <= 0xDFFF) return 0;          // a surrogate
  if (code < 0xA0) return 0;                               // a C1 control
  return length;
}

// Appends the escape of one byte that is not shown plainly.
void append_escape(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += "\\x";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 0x0Fu];
      return;
  }
}

// Walks the text: `plain` gets each run of bytes that stand for themselves,
// `other` each byte that does not.
template <typename Plain, typename Other>
void walk(std::string_view text, Plain plain, Other other) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      plain(text.substr(at, 1));
      ++at;
      continue;
    }
    const std::size_t sequence = byte >= 0x80 ? printable_sequence(text, at) : 0;
    if (sequence > 0) {
      plain(text.substr(at, sequence));
      at += sequence;
    } else {
      other(byte);
      ++at;
    }
  }
}

bool bare_word(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit && c != '.' && c != '_' && c != '-' && c != '/' && c != ',') return false;
  }
  return true;
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  walk(
      text, [&](std::string_view plain) { out += plain; },
      [&](unsigned char byte) { append_escape(out, byte); });
  return out;
}

bool shows_plainly(std::string_view text) {
  bool plain = true;
  walk(
      text, [](std::string_view) {}, [&](unsigned char) { plain = false; });
  return plain;
}

std::string shell_word(std::string_view text) {
  if (bare_word(text)) return std::string(text);
  std::string out;
  if (shows_plainly(text)) {
    // Within single quotes every byte is itself; a ' closes, escapes, reopens.
    out += '\'';
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + '\'';
  }
  out += "$'";
  walk(
      text,
      [&](std::string_view plain) {
        if (plain == "\\" || plain == "'") out += '\\';
        out += plain;
      },
      [&](unsigned char byte) { append_escape(out, byte); });
  return out + '\'';
}

}  // namespace telvix
