// The a..z fold: DOS upper-cases the ASCII letters of a name and leaves every
// other byte alone. It is the one rule for letter case throughout TELVIX.
#pragma once

#include <string>

namespace telvix {

// a..z become A..Z; every other byte stays as it is.
constexpr char fold_letter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string fold_letters(std::string text);

}  // namespace telvix
