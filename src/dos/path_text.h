// How DOS spells a path, for the names TELVIX shows: "C:\FD\FD.LOG".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace telvix {

// The drive ("C:\", or just "\" for drive 0, the host's own tree) followed by
// the first `count` of `components`, separated by backslashes.
std::string dos_path_text(char drive, const std::vector<std::string>& components,
                          std::size_t count);

}  // namespace telvix
