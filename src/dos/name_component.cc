/*
 * Brings one path component into 8.3 form, or refuses it. Padding blanks come off first, then a
 * single pass checks, folds and sorts each character into base or extension, and the cut fields
 * are trimmed once more. The device test compares exactly, so it needs a base already in upper
 * case.
 */
#include "dos/name_component.h"

#include <array>

#include "dos/letter_case.h"

namespace telvix {
namespace {

std::string_view without_trailing_blanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

}  // namespace

bool is_refused_in_name(char c) {
  // Without the cast, a signed char would make 0x80 to 0xFF negative and refuse them as control
  // characters.
  if (static_cast<unsigned char>(c) < 0x20) return true;
  constexpr std::string_view kRefused = "\"+,:;<=>[]|*?";
  return kRefused.find(c) != std::string_view::npos;
}

std::string without_padding_blanks(std::string_view component) {
  const std::size_t dot = component.find('.');
  if (dot == std::string_view::npos) return std::string(without_trailing_blanks(component));
  std::string result(without_trailing_blanks(component.substr(0, dot)));
  result.push_back('.');
  // A second dot stays in this part, so normalise_component still sees and refuses it.
  result += without_trailing_blanks(component.substr(dot + 1));
  return result;
}

std::optional<std::string> normalise_component(const std::string& component) {
  const std::string given = without_padding_blanks(component);
  // Trimming has turned "  .TXT" into ".TXT", so the dot test catches blank bases too.
  if (given.empty() || given.front() == '.') return std::nullopt;
  std::string base;
  std::string extension;
  bool in_extension = false;
  for (char raw : given) {
    if (is_refused_in_name(raw) || raw == '\\' || raw == '/') return std::nullopt;
    const char c = upper_case_letter(raw);
    if (c == '.') {
      if (in_extension) return std::nullopt;
      in_extension = true;
    } else if (in_extension) {
      // Surplus characters are dropped only after the checks above: "A.TXTX" gives "A.TXT", but
      // "A.TXT*" is refused.
      if (extension.size() < 3) extension.push_back(c);
    } else if (base.size() == 8) {
      // A ninth character starts the extension, as if a dot stood before it.
      in_extension = true;
      extension.push_back(c);
    } else {
      base.push_back(c);
    }
  }
  // The fields as they were cut may end in blanks again ("ABCDEFG  X" has the
  // base "ABCDEFG ", "A.B  C" the extension "B ").
  base.resize(without_trailing_blanks(base).size());
  extension.resize(without_trailing_blanks(extension).size());
  // Eight blanks followed by "X" pass the first test, yet leave an empty base here.
  if (base.empty()) return std::nullopt;
  if (extension.empty()) return base;
  return base + "." + extension;
}

bool names_device(std::string_view base) {
  constexpr std::array<std::string_view, 12> kDevices = {
      "NUL", "CON", "PRN", "AUX", "CLOCK$", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (std::string_view device : kDevices) {
    if (base == device) return true;
  }
  return false;
}

}  // namespace telvix
