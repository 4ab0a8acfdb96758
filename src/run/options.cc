/*
 * Turns the argument list into an Invocation in two passes. read_invocation first takes out each
 * --quiet that stands before the call, then read_options picks the action from the first argument
 * left, and call_from copies what follows as the call. A bad option comes back as kBadOption with
 * its text; nothing is printed here.
 */
#include "run/options.h"

#include <cstddef>
#include <utility>

namespace telvix {
namespace {

// Searching backwards from position 0 can match only at the start, so this is a prefix test. "--"
// alone passes too, so callers check for it themselves.
bool is_option(const std::string& argument) { return argument.rfind("--", 0) == 0; }

// The call made of `arguments` from `first` on. "--" there ends the options,
// so that a network whose name begins with "--" can still be called.
Invocation call_from(Invocation::Action action, const std::vector<std::string>& arguments,
                     std::size_t first) {
  // Only one "--" is dropped: "--", "--", "B" calls with "--", "B".
  if (first < arguments.size() && arguments[first] == "--") ++first;
  Invocation invocation;
  invocation.action = action;
  invocation.call.assign(arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end());
  return invocation;
}

Invocation bad_option(std::string problem) {
  Invocation invocation;
  invocation.action = Invocation::Action::kBadOption;
  invocation.problem = std::move(problem);
  return invocation;
}

Invocation read_options(const std::vector<std::string>& arguments) {
  using Action = Invocation::Action;
  if (arguments.empty() || !is_option(arguments[0]) || arguments[0] == "--") {
    return call_from(Action::kCall, arguments, 0);
  }
  const std::string& option = arguments[0];
  if (option == "--dry-run") return call_from(Action::kDryRun, arguments, 1);
  if (option == "--check") return call_from(Action::kCheck, arguments, 1);
  if (option == "--help" || option == "--version") {
    // --quiet is already gone, so "--help --quiet" passes.
    if (arguments.size() > 1) return bad_option("'" + option + "' takes nothing after it");
    Invocation invocation;
    invocation.action = option == "--help" ? Action::kHelp : Action::kVersion;
    return invocation;
  }
  return bad_option("unknown option '" + option + "'");
}

}  // namespace

Invocation read_invocation(const std::vector<std::string>& all) {
  // --quiet stands among the options, anywhere before the call.
  std::vector<std::string> arguments;
  bool quiet = false;
  bool among_options = true;
  for (const std::string& argument : all) {
    if (among_options && argument == "--quiet") {
      quiet = true;
      continue;
    }
    if (!is_option(argument) || argument == "--") among_options = false;
    arguments.push_back(argument);
  }
  Invocation invocation = read_options(arguments);
  // Set last, because read_options builds a fresh Invocation whose quiet is false.
  invocation.quiet = quiet;
  return invocation;
}

}  // namespace telvix
