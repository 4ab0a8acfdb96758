/*
 * Applies fold_letter to each byte of its own copy of the text.
 */
#include "dos/letter_case.h"

namespace telvix {

std::string fold_letters(std::string text) {
  for (char& c : text) c = fold_letter(c);
  return text;
}

}  // namespace telvix
