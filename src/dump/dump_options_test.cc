/*
 * Checks how arguments, given without a program name, become options or the text of a usage
 * problem. One test runs a table of short command lines and compares the exact wording of the
 * problem; the other reads longer ones and compares the fields they set.
 */
#include "dump/dump_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvix {
namespace {

// Each usage error names what is wrong; nothing else is read after it.
TEST(DumpOptionsTest, UsageErrorsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    // The exact text expected, or nullptr where the arguments are to be accepted.
    const char* problem;
  };
  // Naming a kind twice is accepted when both name the same one, so --lastcall with
  // --kind=lastcall passes while --lastcall with --history does not. An option that needs a value
  // says so when it stands last, as --kind and --by do.
  const Case cases[] = {
      {{}, "no file given"},
      {{"--csv"}, "no file given"},
      {{"--bogus", "L"}, "unknown option '--bogus'"},
      {{"--kind"}, "--kind needs lastcall or history"},
      {{"--kind", "outbound", "L"}, "unknown kind 'outbound'; give lastcall or history"},
      {{"--lastcall", "--history", "L"}, "give one kind only"},
      {{"--lastcall", "--kind=lastcall", "L"}, nullptr},
      {{"--by", "week", "--summary", "H"}, "unknown period 'week'; give day, month or year"},
      {{"--summary", "H", "--by"}, "--by needs day, month or year"},
      {{"--network", "X", "H"}, "--network goes with --summary"},
      {{"--since=2026-01-01", "H"}, "--since goes with --summary"},
      {{"--summary", "--until", "2026-1-1", "H"},
       "--until: '2026-1-1' is not a real date YYYY-MM-DD"},
      {{"--summary", "--since", "2026-03-01", "--until", "2026-02-28", "H"},
       "--since is after --until"},
      {{"--summary", "--brief", "H"},
       "--brief is for LASTCALL files; --summary sums OUTBOUND.HIS files"},
      {{"--summary", "--lastcall", "H"}, "--summary sums OUTBOUND.HIS files, not LASTCALL files"},
      // Reading ends at --help: what follows is not looked at.
      {{"--help", "--bogus"}, nullptr},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    const ParsedOptions parsed = parse_dump_options(c.arguments);
    // The whole command line, printed on a failure to tell which case of the table it was.
    std::string shown;
    for (const std::string& argument : c.arguments) shown += argument + " ";
    if (c.problem == nullptr) {
      EXPECT_EQ(parsed.usage_problem, std::nullopt) << shown;
    } else {
      // An empty optional never equals a string, so a problem that went unnoticed fails here too.
      EXPECT_EQ(parsed.usage_problem, std::string(c.problem)) << shown;
    }
  }
}

TEST(DumpOptionsTest, OptionsInAnyOrderAndFilesAfterTheDoubleDash) {
  // The place of a word decides what it is: the first --csv sets the style, the one behind "--" is
  // a FILE, and so is -x. A lone - is a FILE even before "--".
  const ParsedOptions parsed =
      parse_dump_options({"H1", "--summary", "--by=year", "--network", "harbour", "--csv",
                          "--since", "2026-01-01", "-", "--history", "--", "--csv", "-x"});
  // Stops the test here, as the fields below mean nothing after a usage problem.
  ASSERT_EQ(parsed.usage_problem, std::nullopt);
  const DumpOptions& options = parsed.options;
  EXPECT_EQ(options.action, DumpAction::kSummary);
  EXPECT_EQ(options.style, DumpStyle::kCsv);
  EXPECT_EQ(options.kind, DumpKind::kHistory);
  EXPECT_EQ(options.filter.period, SummaryPeriod::kYear);
  EXPECT_EQ(options.filter.network, "harbour");
  // The outer parentheses keep the commas in the braces from splitting the macro's arguments.
  EXPECT_EQ(options.filter.since, (CalendarDate{2026, 1, 1}));
  EXPECT_EQ(options.filter.until, std::nullopt);
  EXPECT_EQ(options.files, (std::vector<std::string>{"H1", "-", "--csv", "-x"}));

  EXPECT_EQ(parse_dump_options({"--version", "L"}).options.action, DumpAction::kVersion);
  const DumpOptions brief = parse_dump_options({"--brief", "L"}).options;
  EXPECT_EQ(brief.action, DumpAction::kList);
  EXPECT_EQ(brief.detail, LastCallDetail::kBrief);
  EXPECT_EQ(brief.kind, std::nullopt);
}

}  // namespace
}  // namespace telvix
