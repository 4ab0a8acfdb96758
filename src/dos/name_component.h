// The DOS form of one component of a path (a folder or file name). The core's
// file-name rule puts names into this form before the file system sees them,
// and the host file system puts the names of existing entries into the same
// form to find the one a DOS name means.
#pragma once

#include <optional>
#include <string>

namespace telvix {

// Control characters, the eleven characters DOS keeps out of file names, and
// the wildcards, which name no single file.
bool is_refused_in_name(char c);

// One path component in DOS form: upper case, at most eight characters of
// name and three of extension. A name without a dot that runs past eight
// characters goes on as the extension, as if a dot stood after the eighth;
// a longer extension is cut to three; an empty one is dropped ("FOO." is
// "FOO"). nullopt for a component that has no DOS form: empty, "." or "..",
// one that starts with a dot or holds two, one with a separator (\ or /), or
// one with a character that is_refused_in_name.
std::optional<std::string> normalise_component(const std::string& component);

}  // namespace telvix
