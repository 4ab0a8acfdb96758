/*
 * Runs read_invocation over tables of command lines and compares the Invocation that comes back
 * with the one expected, the problem text included. Most tables go through telvix's own rules; the
 * last test passes in a rule of its own, to look at how a value is found apart from what the value
 * means. One test goes round the full circle: it reads a call, writes it again with call_arguments
 * under several choices of --only, and reads the result a second time.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvix {
namespace {

// Brackets each argument, so that empty ones and blanks within one can be seen in a failure:
// {"--only", ""} gives "[--only][]".
std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

using Action = Invocation::Action;

// One command line and what reading it must give; `problem` is "" where the reading succeeds.
struct Case {
  std::vector<std::string> arguments;
  Action action;
  std::vector<std::string> call;
  bool quiet;
  const char* problem;
};

// Compares every field but `only`, which the tests that use --only check themselves. The arguments
// are printed with each failure because all the cases of a table share these lines. EXPECT lets
// the other fields be compared after one has failed.
void expect_read(const Case& c, const Invocation& invocation) {
  EXPECT_EQ(invocation.action, c.action) << shown(c.arguments);
  EXPECT_EQ(invocation.call, c.call) << shown(c.arguments);
  EXPECT_EQ(invocation.quiet, c.quiet) << shown(c.arguments);
  EXPECT_EQ(invocation.problem, c.problem) << shown(c.arguments);
}

// Options stand anywhere before the call, in any order; the first argument
// that is no option begins the call, and what follows it is the call's.
TEST(OptionsTest, OptionsInAnyOrderBeforeTheCall) {
  // Some edges among these: "-h" has a single dash and so begins the call; of "-- --" the first
  // ends the options and the second is the call's own word; --dry-run or --quiet given twice is
  // the same as once.
  const Case cases[] = {
      {{"HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, false, ""},
      {{}, Action::kCall, {}, false, ""},
      {{"-h"}, Action::kCall, {"-h"}, false, ""},
      {{"help"}, Action::kCall, {"help"}, false, ""},
      {{"HARBOUR", "--help"}, Action::kCall, {"HARBOUR", "--help"}, false, ""},
      {{"HARBOUR", "--quiet", "B"}, Action::kCall, {"HARBOUR", "--quiet", "B"}, false, ""},
      {{"HARBOUR", "--bogus", "B"}, Action::kCall, {"HARBOUR", "--bogus", "B"}, false, ""},
      {{"--", "--NET", "B"}, Action::kCall, {"--NET", "B"}, false, ""},
      {{"--"}, Action::kCall, {}, false, ""},
      {{"--", "--"}, Action::kCall, {"--"}, false, ""},
      {{"--dry-run", "HARBOUR", "B"}, Action::kDryRun, {"HARBOUR", "B"}, false, ""},
      {{"--dry-run"}, Action::kDryRun, {}, false, ""},
      {{"--dry-run", "--", "--NET", "B"}, Action::kDryRun, {"--NET", "B"}, false, ""},
      {{"--dry-run", "--dry-run", "HARBOUR", "B"}, Action::kDryRun, {"HARBOUR", "B"}, false, ""},
      {{"--check"}, Action::kCheck, {}, false, ""},
      {{"--check", "HARBOUR"}, Action::kCheck, {"HARBOUR"}, false, ""},
      {{"--check", "NORTH", "SEA"}, Action::kCheck, {"NORTH", "SEA"}, false, ""},
      {{"--check", "--", "--NET"}, Action::kCheck, {"--NET"}, false, ""},
      {{"--quiet", "HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, true, ""},
      {{"--quiet", "--dry-run", "HARBOUR", "B"}, Action::kDryRun, {"HARBOUR", "B"}, true, ""},
      {{"--dry-run", "--quiet", "HARBOUR", "B"}, Action::kDryRun, {"HARBOUR", "B"}, true, ""},
      {{"--quiet", "--check", "HARBOUR"}, Action::kCheck, {"HARBOUR"}, true, ""},
      {{"--quiet", "--quiet", "HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, true, ""},
      {{"--quiet", "--", "--quiet", "B"}, Action::kCall, {"--quiet", "B"}, true, ""},
      {{"--quiet"}, Action::kCall, {}, true, ""},
      {{"--help"}, Action::kHelp, {}, false, ""},
      {{"--version"}, Action::kVersion, {}, false, ""},
  };
  for (const Case& c : cases) expect_read(c, read_invocation(c.arguments));
}

// A bad option is a usage error wherever it stands before the call, and so is
// a second choice of what the run does, or anything beside --help and
// --version.
TEST(OptionsTest, ABadOptionAnywhereBeforeTheCallIsAProblem) {
  // Holds no action, call or quiet, since a bad option must give the same three whatever stood
  // before it.
  struct BadCase {
    std::vector<std::string> arguments;
    const char* problem;
  };
  // Names match whole and by case, so "--HELP", "--help " and "--checks" are all unknown. When two
  // choices clash, the one read later is named first: "--dry-run --check" is told as '--check'
  // cannot be given with '--dry-run'.
  const BadCase cases[] = {
      {{"--HELP"}, "unknown option '--HELP'"},
      {{"--help "}, "unknown option '--help '"},
      {{"--dryrun", "HARBOUR", "B"}, "unknown option '--dryrun'"},
      {{"--HARBOUR", "B"}, "unknown option '--HARBOUR'"},
      {{"--checks"}, "unknown option '--checks'"},
      {{"--check", "--bogus"}, "unknown option '--bogus'"},
      {{"--quiet", "--dry-run", "--bogus", "HARBOUR", "B"}, "unknown option '--bogus'"},
      {{"--bo\tgus\x1b[2J"}, "unknown option '--bo\\tgus\\x1b[2J'"},
      {{"--quiet=yes"}, "'--quiet' takes no value"},
      {{"--dry-run", "--check", "X", "B"}, "'--check' cannot be given with '--dry-run'"},
      {{"--check", "--dry-run"}, "'--dry-run' cannot be given with '--check'"},
      {{"--check", "--help"}, "'--help' cannot be given with '--check'"},
      {{"--version", "--help"}, "'--help' cannot be given with '--version'"},
      {{"--help", "B"}, "'--help' takes nothing beside it"},
      {{"--help", "--quiet"}, "'--help' takes nothing beside it"},
      {{"--quiet", "--version"}, "'--version' takes nothing beside it"},
  };
  for (const BadCase& c : cases) {
    // The empty call and the false quiet are part of the test: "--quiet --dry-run --bogus" has
    // already set quiet when the bad word is met, and the result must not show it.
    expect_read({c.arguments, Action::kBadOption, {}, false, c.problem},
                read_invocation(c.arguments));
  }
}

// --only names the files the call updates, with its value as the next
// argument or after "="; it goes with --dry-run and --quiet, never with
// --check, and once.
TEST(OptionsTest, OnlyNamesTheFilesOfTheCall) {
  struct OnlyCase {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> call;
    bool quiet;
    const char* only;  // the words read; "" for none
    const char* problem;
  };
  // Shared by the two ways to give an empty value, "--only=" and "--only" followed by "", which
  // must end in the same problem.
  const char* const kNoWords = "'--only' needs a comma list of lastcall, history and log";
  // The words come back in the order of the updates, so "log,lastcall" is expected as
  // "lastcall,log". A forgotten value takes the call's first word instead: "--only NET B" fails on
  // 'NET'. After the network's name, --only is just a word of the call and sets nothing.
  const OnlyCase cases[] = {
      // clang-format off
      {{"--only", "log", "HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, false, "log", ""},
      {{"--only=history,log", "HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, false, "history,log", ""},
      {{"--only", "log,lastcall", "NET", "D"}, Action::kCall, {"NET", "D"}, false, "lastcall,log", ""},
      {{"--dry-run", "--only", "lastcall", "NET", "U"}, Action::kDryRun, {"NET", "U"}, false, "lastcall", ""},
      {{"--only", "log", "--dry-run", "--quiet", "NET", "U"}, Action::kDryRun, {"NET", "U"}, true, "log", ""},
      {{"--quiet", "--only", "log", "NET", "U"}, Action::kCall, {"NET", "U"}, true, "log", ""},
      {{"--only", "log", "--", "--NET", "B"}, Action::kCall, {"--NET", "B"}, false, "log", ""},
      {{"NET", "--only", "log", "B"}, Action::kCall, {"NET", "--only", "log", "B"}, false, "", ""},
      {{"--only"}, Action::kBadOption, {}, false, "", "'--only' needs a value"},
      {{"--only=", "NET", "B"}, Action::kBadOption, {}, false, "", kNoWords},
      {{"--only", "", "NET", "B"}, Action::kBadOption, {}, false, "", kNoWords},
      {{"--only", "log,", "NET", "B"}, Action::kBadOption, {}, false, "",
       "'--only' has an empty word in 'log,' (a comma list of lastcall, history and log, with no blanks)"},
      {{"--only", "FD.LOG", "NET", "B"}, Action::kBadOption, {}, false, "",
       "'--only' names 'FD.LOG', none of lastcall, history and log"},
      {{"--only", "NET", "B"}, Action::kBadOption, {}, false, "",
       "'--only' names 'NET', none of lastcall, history and log"},
      {{"--only", "log,history,log", "NET", "B"}, Action::kBadOption, {}, false, "",
       "'--only' names 'log' twice"},
      {{"--only", "log", "--only", "history", "NET", "B"}, Action::kBadOption, {}, false, "",
       "'--only' is given twice"},
      {{"--check", "--only", "log"}, Action::kBadOption, {}, false, "",
       "'--only' cannot be given with '--check'"},
      {{"--only", "log", "--check", "HARBOUR"}, Action::kBadOption, {}, false, "",
       "'--check' cannot be given with '--only'"},
      {{"--only", "log", "--help"}, Action::kBadOption, {}, false, "",
       "'--help' takes nothing beside it"},
      // clang-format on
  };
  for (const OnlyCase& c : cases) {
    const Invocation invocation = read_invocation(c.arguments);
    expect_read({c.arguments, c.action, c.call, c.quiet, c.problem}, invocation);
    // "" can stand for no --only without hiding an empty set, because a list that reads well names
    // at least one file.
    EXPECT_EQ(invocation.only ? mailer_file_words(*invocation.only) : "", c.only)
        << shown(c.arguments);
  }
}

// The arguments that make a call again read back as that call, with the
// --only given in place of its own.
TEST(OptionsTest, TheArgumentsOfACallReadBackAsTheCall) {
  // Calls with and without an --only of their own, in both spellings, and calls whose first word
  // begins with "--", which can be read back only if call_arguments puts the "--" before them
  // again.
  const std::vector<std::vector<std::string>> calls = {
      {"HARBOUR", "B"},
      {"--quiet", "harbour", "d"},
      {"--only", "lastcall", "HARBOUR", "B"},
      {"--dry-run", "--only=log", "--quiet", "NORTH", "SEA", "U"},
      {"--", "--NET", "B"},
      {"--quiet", "--", "--only", "B"},
      {"--", "--"},
  };
  // None, one file, two files and all three. The last differs from the first: it is written out as
  // "lastcall,history,log" and must come back as a set, not as nullopt.
  const std::optional<MailerFileSet> onlys[] = {std::nullopt, MailerFileSet{false, false, true},
                                                MailerFileSet{false, true, true}, MailerFileSet{}};
  for (const std::vector<std::string>& arguments : calls) {
    const Invocation given = read_invocation(arguments);
    // ASSERT ends the test here, because a bad option has no call to write again and the
    // comparisons below would mean nothing.
    ASSERT_NE(given.action, Action::kBadOption) << shown(arguments);
    for (const std::optional<MailerFileSet>& only : onlys) {
      const std::vector<std::string> again = call_arguments(given, only);
      const Invocation read = read_invocation(again);
      SCOPED_TRACE(shown(arguments) + " again as " + shown(again));
      EXPECT_EQ(read.action, given.action);
      EXPECT_EQ(read.call, given.call);
      EXPECT_EQ(read.quiet, given.quiet);
      // Compared with the `only` passed in, not with given.only, which it replaces: "--only
      // lastcall HARBOUR B" written again with nullopt must read back with no --only.
      EXPECT_EQ(read.only, only);
    }
  }
  // Fixes the exact order and spelling, which a round trip cannot show: --quiet, then --only with
  // its value as an argument of its own, then the call.
  EXPECT_EQ(shown(call_arguments(read_invocation({"--quiet", "HARBOUR", "B"}),
                                 MailerFileSet{false, true, true})),
            "[--quiet][--only][history,log][HARBOUR][B]");
}

// An option that takes a value: the next argument, or what follows "=", even
// one that begins with "--"; one given last has none.
TEST(OptionsTest, AnOptionWithAValueTakesTheNextArgumentOrWhatFollowsTheEqualsSign) {
  // The rule below appends to this through a reference, so it has to outlive the rules.
  std::vector<std::string> values;
  // This --only accepts whatever it is handed, so "FD.LOG", "--quiet" and even a second --only get
  // through, though telvix's own rule refuses them. What is tested is only which text reaches
  // `apply`.
  const std::vector<OptionRule> rules = {
      {"--only", true,
       [&values](Invocation&, const std::string& value) {
         values.push_back(value);
         return std::string();
       }},
  };
  struct ValueCase {
    std::vector<std::string> arguments;
    std::vector<std::string> call;
    std::vector<std::string> values;
    const char* problem;
  };
  // "--only=FD.LOG,A=B" shows that just the first "=" splits the argument. "--check" is unknown
  // here because only the rules passed in count.
  const ValueCase cases[] = {
      {{"--only", "FD.LOG", "HARBOUR", "B"}, {"HARBOUR", "B"}, {"FD.LOG"}, ""},
      {{"--only=FD.LOG,A=B", "HARBOUR", "B"}, {"HARBOUR", "B"}, {"FD.LOG,A=B"}, ""},
      {{"--only=", "HARBOUR", "B"}, {"HARBOUR", "B"}, {""}, ""},
      {{"--only", "--quiet", "HARBOUR", "B"}, {"HARBOUR", "B"}, {"--quiet"}, ""},
      {{"--only", "A", "--only", "B", "NET", "D"}, {"NET", "D"}, {"A", "B"}, ""},
      {{"--only"}, {}, {}, "'--only' needs a value"},
      {{"--check"}, {}, {}, "unknown option '--check'"},
  };
  for (const ValueCase& c : cases) {
    // All cases share the one vector, so the values of the case before must go first.
    values.clear();
    // A case states no action: an empty problem means a plain call, anything else a bad option.
    const Action action = *c.problem == '\0' ? Action::kCall : Action::kBadOption;
    expect_read({c.arguments, action, c.call, false, c.problem},
                read_invocation(c.arguments, rules));
    // Tells "--only=", which hands over one empty value, from a lone "--only", which is refused
    // before `apply` is called and so leaves the list empty.
    EXPECT_EQ(values, c.values) << shown(c.arguments);
  }
}

}  // namespace
}  // namespace telvix
