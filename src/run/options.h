// The options of telvix. A first argument that begins with "--" is an option:
// --help, --version, --dry-run or --check ("--" alone ends the options);
// --quiet may stand before any of them. Every other command line is a call,
// and its arguments make the command tail as they always have.
#pragma once

#include <string>
#include <vector>

namespace telvix {

struct Invocation {
  enum class Action { kCall, kDryRun, kCheck, kHelp, kVersion, kBadOption };
  Action action = Action::kCall;
  // kCall and kDryRun: the arguments that make the command tail; kCheck: the
  // network's name, none for every network.
  std::vector<std::string> call;
  // kBadOption: what is wrong, for standard error.
  std::string problem;
  // --quiet: the notes on a call are not told.
  bool quiet = false;
};

Invocation read_invocation(const std::vector<std::string>& arguments);

}  // namespace telvix
