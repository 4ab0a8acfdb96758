#include "dos/name_component.h"

#include <string_view>

#include "dos/letter_case.h"

namespace telvix {

bool is_refused_in_name(char c) {
  if (static_cast<unsigned char>(c) < 0x20) return true;
  constexpr std::string_view kRefused = "\"+,:;<=>[]|*?";
  return kRefused.find(c) != std::string_view::npos;
}

std::optional<std::string> normalise_component(const std::string& component) {
  if (component.empty() || component.front() == '.') return std::nullopt;
  std::string base;
  std::string extension;
  bool in_extension = false;
  for (char raw : component) {
    if (is_refused_in_name(raw) || raw == '\\' || raw == '/') return std::nullopt;
    const char c = fold_letter(raw);
    if (c == '.') {
      if (in_extension) return std::nullopt;
      in_extension = true;
    } else if (in_extension) {
      if (extension.size() < 3) extension.push_back(c);
    } else if (base.size() == 8) {
      // A ninth character starts the extension, as if a dot stood before it.
      in_extension = true;
      extension.push_back(c);
    } else {
      base.push_back(c);
    }
  }
  if (extension.empty()) return base;
  return base + "." + extension;
}

}  // namespace telvix
