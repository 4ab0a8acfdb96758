// The texts of `telvix --help` and `telvix --version`. Each ends with a line
// feed and goes to standard output as it is; printing one changes no file.
#pragma once

#include <string>

namespace telvix {

// The program's version, from the build.
extern const char* const kVersion;

std::string usage_text();
std::string version_text();

}  // namespace telvix
