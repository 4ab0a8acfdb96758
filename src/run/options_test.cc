/*
 * Checks read_invocation with two tables of command lines, each row giving the arguments and the
 * Invocation they must produce. The first table covers the choice of action, the call left over
 * and the problem text; the second covers where --quiet counts as an option and where it belongs
 * to the call. Both loops use EXPECT, so one failing row does not hide the rows after it, and
 * shown names the row in the message.
 */
#include "run/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvix {
namespace {

// The brackets make argument borders visible: {"--help "} prints as [--help ], with its trailing
// space, and an empty list prints nothing.
std::string shown(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) text += "[" + argument + "]";
  return text;
}

TEST(OptionsTest, OnlyAFirstArgumentThatBeginsWithTwoDashesIsAnOption) {
  using Action = Invocation::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> call;
    const char* problem;
  };
  // Matching is exact in case, spacing and length, hence the rows for "--HELP", "--help " and
  // "--checks". Only the first argument chooses the action, so "--help" after "--dry-run" goes
  // into the call.
  const Case cases[] = {
      {{"HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, ""},
      {{}, Action::kCall, {}, ""},
      {{"-h"}, Action::kCall, {"-h"}, ""},
      {{"help"}, Action::kCall, {"help"}, ""},
      {{"HARBOUR", "--help"}, Action::kCall, {"HARBOUR", "--help"}, ""},
      {{"--", "--NET", "B"}, Action::kCall, {"--NET", "B"}, ""},
      {{"--"}, Action::kCall, {}, ""},
      {{"--dry-run", "HARBOUR", "B"}, Action::kDryRun, {"HARBOUR", "B"}, ""},
      {{"--dry-run"}, Action::kDryRun, {}, ""},
      {{"--dry-run", "--", "--NET", "B"}, Action::kDryRun, {"--NET", "B"}, ""},
      {{"--dry-run", "--help"}, Action::kDryRun, {"--help"}, ""},
      {{"--check"}, Action::kCheck, {}, ""},
      {{"--check", "HARBOUR"}, Action::kCheck, {"HARBOUR"}, ""},
      {{"--check", "NORTH", "SEA"}, Action::kCheck, {"NORTH", "SEA"}, ""},
      {{"--check", "--", "--NET"}, Action::kCheck, {"--NET"}, ""},
      {{"--help"}, Action::kHelp, {}, ""},
      {{"--version"}, Action::kVersion, {}, ""},
      {{"--help", "B"}, Action::kBadOption, {}, "'--help' takes nothing after it"},
      {{"--version", "--help"}, Action::kBadOption, {}, "'--version' takes nothing after it"},
      {{"--HELP"}, Action::kBadOption, {}, "unknown option '--HELP'"},
      {{"--help "}, Action::kBadOption, {}, "unknown option '--help '"},
      {{"--dryrun", "HARBOUR", "B"}, Action::kBadOption, {}, "unknown option '--dryrun'"},
      {{"--HARBOUR", "B"}, Action::kBadOption, {}, "unknown option '--HARBOUR'"},
      {{"--checks"}, Action::kBadOption, {}, "unknown option '--checks'"},
  };
  for (const Case& c : cases) {
    const Invocation invocation = read_invocation(c.arguments);
    EXPECT_EQ(invocation.action, c.action) << shown(c.arguments);
    EXPECT_EQ(invocation.call, c.call) << shown(c.arguments);
    // problem is a std::string, so this compares text, not pointers; "" means no problem was set.
    EXPECT_EQ(invocation.problem, c.problem) << shown(c.arguments);
  }
}

TEST(OptionsTest, QuietStandsAmongTheOptionsBeforeTheCall) {
  using Action = Invocation::Action;
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    std::vector<std::string> call;
    bool quiet;
  };
  // In the row "--quiet", "--", "--quiet", "B" the first is taken out and sets quiet, "--" ends
  // the search and is itself dropped later, and the second stays as the first word of the call.
  const Case cases[] = {
      {{"--quiet", "HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, true},
      {{"--quiet", "--dry-run", "HARBOUR", "B"}, Action::kDryRun, {"HARBOUR", "B"}, true},
      {{"--dry-run", "--quiet", "HARBOUR", "B"}, Action::kDryRun, {"HARBOUR", "B"}, true},
      {{"--quiet", "--quiet", "HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, true},
      {{"--quiet", "--", "--quiet", "B"}, Action::kCall, {"--quiet", "B"}, true},
      {{"HARBOUR", "--quiet", "B"}, Action::kCall, {"HARBOUR", "--quiet", "B"}, false},
      {{"--quiet"}, Action::kCall, {}, true},
      {{"HARBOUR", "B"}, Action::kCall, {"HARBOUR", "B"}, false},
  };
  for (const Case& c : cases) {
    const Invocation invocation = read_invocation(c.arguments);
    EXPECT_EQ(invocation.action, c.action) << shown(c.arguments);
    EXPECT_EQ(invocation.call, c.call) << shown(c.arguments);
    EXPECT_EQ(invocation.quiet, c.quiet) << shown(c.arguments);
  }
}

}  // namespace
}  // namespace telvix
