// The command line: the network name, one separator character and the
// Direction letter as the last character.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/direction.h"
#include "common/text.h"

namespace telvix {

struct CommandLine {
  Text network_name;
  Direction direction = Direction::kBoth;
};

// The command tail of a process that got its arguments one by one: the
// arguments after the program's name joined with single blanks.
Text command_tail_of(const std::vector<std::string>& arguments);

// The command-line text: the tail up to its first CR or NUL, leading blanks
// (code 32 only) dropped and a..z upper-cased.
Text command_line_text(const Text& command_tail);

// nullopt for a bad command line.
std::optional<CommandLine> split_command_line(const Text& text);

}  // namespace telvix
