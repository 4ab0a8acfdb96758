/*
 * Folds its own by-value copy in place, leaving the caller's string unchanged.
 */
#include "dos/letter_case.h"

namespace telvix {

std::string upper_case(std::string text) {
  for (char& c : text) c = upper_case_letter(c);
  return text;
}

}  // namespace telvix
