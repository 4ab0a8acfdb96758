// The options of telvix. Every argument before the call that begins with "--"
// is an option, in any order: --dry-run, --check, --quiet, --only FILES, or
// --help or --version standing alone; "--" ends them, so that a network whose name
// begins with "--" can still be called. The first argument that is no option
// begins the call, and it and every argument after it make the command tail
// as they always have.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run/mailer_file_set.h"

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
  // --only: the mailer files the call updates; none given: all three.
  std::optional<MailerFileSet> only;
};

// How one option is read: its name ("--quiet"), whether it takes a value
// (the next argument, or what follows "=" in the same one), and what it makes
// of the invocation, given the value ("" for an option without one). `apply`
// returns a problem when the option cannot stand with those read before it,
// else "".
struct OptionRule {
  std::string name;
  bool takes_value = false;
  std::function<std::string(Invocation& invocation, const std::string& value)> apply;
};

// The command line read with telvix's own options.
Invocation read_invocation(const std::vector<std::string>& arguments);
// The command line read with the options `rules`.
Invocation read_invocation(const std::vector<std::string>& arguments,
                           const std::vector<OptionRule>& rules);

// How telvix was called, for a command that gives the call again: the
// program as the command line named it, what the command line asked for, and
// the settings of the environment that decide where the call's names lead
// (TELVIX_DRIVES), each a name and its value, to be set again before it.
struct GivenCall {
  std::string program = "telvix";
  Invocation invocation;
  std::vector<std::pair<std::string, std::string>> settings;
};

// The arguments that make the call of `invocation` (kCall or kDryRun) again,
// as read_invocation reads them, with `only` in place of its own --only (none:
// a call of all three files): its options, "--" where the call's first word
// would be taken for an option, then the call's words.
std::vector<std::string> call_arguments(const Invocation& invocation,
                                        const std::optional<MailerFileSet>& only);

}  // namespace telvix
