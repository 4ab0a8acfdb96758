// The a..z fold: DOS upper-cases the ASCII letters of a name and leaves every
// other byte alone. It is the one rule for letter case throughout TELVIX, from
// the host's names up to the texts the run compares.
#pragma once

#include <string>

namespace telvix {

// a..z become A..Z; every other byte stays as it is.
constexpr char upper_case_letter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
// Every a..z of `text` replaced by A..Z; nothing else changes.
std::string upper_case(std::string text);

}  // namespace telvix
