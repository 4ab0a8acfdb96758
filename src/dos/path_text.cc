/*
 * Starts with the root and appends components until either `count` or the list runs out.
 */
#include "dos/path_text.h"

namespace telvix {

std::string dos_path_text(char drive, const std::vector<std::string>& components,
                          std::size_t count) {
  std::string text = drive != 0 ? std::string{drive, ':', '\\'} : std::string{"\\"};
  for (std::size_t i = 0; i < count && i < components.size(); ++i) {
    // The root already ends in a backslash, so the first component gets none.
    if (i > 0) text.push_back('\\');
    text += components[i];
  }
  return text;
}

}  // namespace telvix
