/*
 * Reads the arguments before the call by a table of rules, and writes an invocation back as
 * arguments. read_invocation finds each option's rule by name, settles its value and hands it to
 * the rule's `apply`, which changes the Invocation or returns a problem; the first problem ends
 * the reading. The arguments left over become the call as they stand. call_arguments goes the
 * other way, and what it writes has to stay readable by read_invocation.
 */
#include "run/options.h"

#include <cstddef>
#include <utility>

#include "common/shown_text.h"

namespace telvix {
namespace {

using Action = Invocation::Action;

bool is_option(const std::string& argument) { return argument.rfind("--", 0) == 0; }

// The option that asks for `action`.
std::string option_of(Action action) {
  switch (action) {
    case Action::kDryRun:
      return "--dry-run";
    case Action::kCheck:
      return "--check";
    case Action::kHelp:
      return "--help";
    case Action::kVersion:
      return "--version";
    case Action::kCall:
    case Action::kBadOption:
      break;
  }
  return "";
}

std::string quoted(const std::string& argument) { return "'" + shown(argument) + "'"; }

constexpr char kOnly[] = "--only";

// An option that chooses what the run does: one such choice per command line.
// The check runs whole calls, of all three files.
std::string choose(Invocation& invocation, Action action) {
  // kCall is the default and here means that nothing is chosen yet. The same choice given again
  // passes, so "--dry-run --dry-run" is one dry run.
  if (invocation.action != Action::kCall && invocation.action != action) {
    return quoted(option_of(action)) + " cannot be given with " +
           quoted(option_of(invocation.action));
  }
  // only() makes the same test from its side, because either option may be read first.
  if (action == Action::kCheck && invocation.only) {
    return quoted(option_of(action)) + " cannot be given with " + quoted(kOnly);
  }
  invocation.action = action;
  return "";
}

// --only FILES: the call updates those files alone.
std::string only(Invocation& invocation, const std::string& value) {
  if (invocation.action == Action::kCheck) {
    return quoted(kOnly) + " cannot be given with " + quoted(option_of(Action::kCheck));
  }
  if (invocation.only) return quoted(kOnly) + " is given twice";
  std::string problem;
  invocation.only = read_mailer_file_words(value, &problem);
  // The reader's problem is a phrase without a subject, so the option goes before it: "'--only'
  // names 'log' twice".
  return invocation.only ? "" : quoted(kOnly) + " " + problem;
}

OptionRule choice(Action action) {
  return {option_of(action), false, [action](Invocation& invocation, const std::string&) {
            return choose(invocation, action);
          }};
}

const std::vector<OptionRule>& telvix_options() {
  // Built at the first use and kept until the program ends, so the reference returned stays valid.
  static const std::vector<OptionRule> rules = {
      choice(Action::kDryRun),
      choice(Action::kCheck),
      {kOnly, true, only},
      {"--quiet", false,
       [](Invocation& invocation, const std::string&) {
         invocation.quiet = true;
         return std::string();
       }},
      choice(Action::kHelp),
      choice(Action::kVersion),
  };
  return rules;
}

// Starts from a new Invocation, so that nothing read before the problem, such as --quiet, is left
// in the result.
Invocation bad_option(std::string problem) {
  Invocation invocation;
  invocation.action = Action::kBadOption;
  invocation.problem = std::move(problem);
  return invocation;
}

const OptionRule* rule_named(const std::vector<OptionRule>& rules, const std::string& name) {
  for (const OptionRule& rule : rules) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

}  // namespace

Invocation read_invocation(const std::vector<std::string>& arguments) {
  return read_invocation(arguments, telvix_options());
}

Invocation read_invocation(const std::vector<std::string>& arguments,
                           const std::vector<OptionRule>& rules) {
  Invocation invocation;
  std::size_t next = 0;
  while (next < arguments.size() && is_option(arguments[next])) {
    const std::string& argument = arguments[next++];
    if (argument == "--") break;
    // The first "=" parts name and value, so a value may hold others. Without one, `equals` is
    // npos and the name is the whole argument.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const OptionRule* rule = rule_named(rules, name);
    if (rule == nullptr) return bad_option("unknown option " + quoted(argument));
    std::string value;
    if (!rule->takes_value) {
      if (equals != std::string::npos) return bad_option(quoted(name) + " takes no value");
    } else if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (next < arguments.size()) {
      // Taken whatever it looks like: in "--only --quiet" the value is "--quiet".
      value = arguments[next++];
    } else {
      return bad_option(quoted(name) + " needs a value");
    }
    const std::string problem = rule->apply(invocation, value);
    if (!problem.empty()) return bad_option(problem);
  }
  // Tested after the loop, so that options on either side and words of the call all count. "--help
  // --help" passes choose() but is refused here.
  if ((invocation.action == Action::kHelp || invocation.action == Action::kVersion) &&
      arguments.size() > 1) {
    return bad_option(quoted(option_of(invocation.action)) + " takes nothing beside it");
  }
  invocation.call.assign(arguments.begin() + static_cast<std::ptrdiff_t>(next), arguments.end());
  return invocation;
}

std::vector<std::string> call_arguments(const Invocation& invocation,
                                        const std::optional<MailerFileSet>& only) {
  std::vector<std::string> arguments;
  if (invocation.action == Action::kDryRun) arguments.push_back(option_of(Action::kDryRun));
  if (invocation.quiet) arguments.push_back("--quiet");
  if (only) {
    arguments.push_back(kOnly);
    // `only` must hold at least one file: an empty set would be written as "", which
    // read_invocation refuses.
    arguments.push_back(mailer_file_words(*only));
  }
  // Only the first word needs this, since reading stops there: the call "--NET B" is written "--
  // --NET B", but "HARBOUR --NET" goes as it is.
  if (!invocation.call.empty() && is_option(invocation.call.front())) arguments.push_back("--");
  arguments.insert(arguments.end(), invocation.call.begin(), invocation.call.end());
  return arguments;
}

}  // namespace telvix
