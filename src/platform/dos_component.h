// The form of one component of a DOS name, which the file system is handed in
// DosName::components, and the letter-case folding behind it. Pure functions:
// the core's file-name rule builds its components with them, and the host file
// system finds an existing entry by the same form of the entry's own name.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace telvix {

// a..z become A..Z; every other byte stays as it is.
constexpr char fold_letter(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string fold_letters(std::string text);

// Control characters, the eleven characters DOS keeps out of file names, and
// the wildcards, which name no single file.
bool is_refused_in_name(char c);

// One path component in DOS form: upper case, the ninth character of a name
// without a dot starting the extension, the extension cut to three characters,
// an empty extension dropped ("FOO." is "FOO"). nullopt for a component that
// has no such form: empty, "." or "..", a leading or second dot, a separator
// (\ or /) or a character that is_refused_in_name.
std::optional<std::string> normalise_component(const std::string& component);

// A path as DOS spells it: "C:\" (or "\" for drive 0, the host's own tree)
// and the first `count` of `components` joined by backslashes.
std::string dos_path_text(char drive, const std::vector<std::string>& components,
                          std::size_t count);

}  // namespace telvix
