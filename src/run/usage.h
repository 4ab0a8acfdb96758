// The texts of `telvix --help` and `telvix --version`. Neither command line is
// a call: its last character is no Direction letter, so the run would refuse
// it anyway; the program prints the text instead and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace telvix {

// The program's version, from the build.
extern const char* const kVersion;

// The usage text for the single argument "--help", the version line for the
// single argument "--version", nullopt for every other command line. The text
// ends with a line feed and goes to standard output as it is.
std::optional<std::string> informational_text(const std::vector<std::string>& arguments);

}  // namespace telvix
