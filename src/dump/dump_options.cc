/*
 * Turns telvix-dump's arguments into DumpOptions or one usage problem. parse_dump_options goes
 * through the arguments from left to right, stopping at the first that is wrong by itself or at a
 * request for help or the version. Rules between options are left to combination_problem, which
 * runs once all arguments are read, so the order in which options are given does not matter to it.
 * The names of the options that need --summary are gathered on the way for that check.
 */
#include "dump/dump_options.h"

#include <cstddef>
#include <utility>

namespace telvix {

const char kDumpUsage[] =
    "Usage: telvix-dump [--csv] [--brief] [--kind lastcall|history] FILE...\n"
    "       telvix-dump --summary [--csv] [--by day|month|year] [--network NAME]\n"
    "                   [--since YYYY-MM-DD] [--until YYYY-MM-DD] FILE...\n"
    "       telvix-dump --help | --version\n"
    "\n"
    "Shows record 1 of a LASTCALL file (names, counters and byte totals, the\n"
    "bytes TELVIX does not use in hex) and every record of OUTBOUND.HIS (date,\n"
    "time, names, byte counts) as aligned columns, or as CSV with --csv.\n"
    "\n"
    "  --csv          comma-separated values (RFC 4180): one header line, then\n"
    "                 one line per record; all files must be of one kind\n"
    "  --brief        of a LASTCALL file the names, counters and byte totals\n"
    "                 only; in CSV, every column but the unused bytes\n"
    "  --kind KIND    read every FILE as KIND: lastcall or history\n"
    "  --lastcall     the same as --kind lastcall\n"
    "  --history      the same as --kind history\n"
    "  --summary      sum the OUTBOUND.HIS files together: calls, received and\n"
    "                 sent bytes per network and period, with totals and a\n"
    "                 chart of the bytes (with --csv: one row per network and\n"
    "                 period, no chart)\n"
    "  --by PERIOD    day, month (the default) or year\n"
    "  --network NAME only the network NAME, in any letter case\n"
    "  --since DATE   only calls on or after DATE (YYYY-MM-DD)\n"
    "  --until DATE   only calls on or before DATE; calls whose date is not a\n"
    "                 real date are summed as \"bad date\" whatever the dates\n"
    "Without --kind the name tells: LASTCALL* or OUTBOUND.HIS, in any letter\n"
    "case. A FILE that does not exist in that spelling is read as telvix finds\n"
    "it (another letter case, no blanks at the end; outside drive folders also\n"
    "a longer name by its 8.3 form). A FILE of - is standard input, whose kind\n"
    "--kind must tell; it and a FIFO are shown as they are read. A folder or a\n"
    "device is refused.\n"
    "\n"
    "Exit status: 0 every file was shown, 1 a file could not be read or is\n"
    "damaged (its whole records are shown), or standard output could not be\n"
    "written, 2 a usage error.\n";

namespace {

std::optional<DumpKind> kind_of_word(const std::string& word) {
  if (word == "lastcall") return DumpKind::kLastCall;
  if (word == "history") return DumpKind::kHistory;
  return std::nullopt;
}

// What is wrong with options that each are right; nullopt when nothing is.
std::optional<std::string> combination_problem(const DumpOptions& options,
                                               const std::vector<std::string>& summary_options) {
  const bool summary = options.action == DumpAction::kSummary;
  // The first such option given is the one named, so "--by day --csv FILE" is answered with "--by
  // goes with --summary".
  if (!summary && !summary_options.empty()) {
    return summary_options.front() + " goes with --summary";
  }
  if (summary) {
    if (options.detail == LastCallDetail::kBrief) {
      return "--brief is for LASTCALL files; --summary sums OUTBOUND.HIS files";
    }
    if (options.kind == DumpKind::kLastCall) {
      return "--summary sums OUTBOUND.HIS files, not LASTCALL files";
    }
    const SummaryFilter& filter = options.filter;
    // Equal dates pass and select a single day; with one of the two missing there is nothing to
    // compare.
    if (filter.since && filter.until && *filter.since > *filter.until) {
      return "--since is after --until";
    }
  }
  if (options.files.empty()) return "no file given";
  return std::nullopt;
}

}  // namespace

ParsedOptions parse_dump_options(const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  DumpOptions& options = parsed.options;
  // Returns a copy of parsed, so the options read up to the problem come back along with its text.
  const auto problem = [&parsed](std::string text) {
    parsed.usage_problem = std::move(text);
    return parsed;
  };
  std::vector<std::string> summary_options;  // those given, for a usage error without --summary
  bool options_done = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "--name value" or "--name=value": true with `value` set when `argument`
    // is that option; a missing value is told by `missing`.
    bool missing = false;
    // Moves i past a value that stands as its own argument, so the loop does not read it again as
    // an option or a file. The value is taken as it is, even with a dash in front: "--network
    // --csv" looks for a network named "--csv".
    auto valued = [&](const std::string& name, std::string* value) {
      if (argument == name) {
        if (i + 1 == arguments.size()) {
          // Still true, so that the chain below stops at this option and its branch can report the
          // missing value.
          missing = true;
          return true;
        }
        *value = arguments[++i];
        return true;
      }
      // The "=" is part of the test, so "--bypass" is not taken for --by and ends up as an unknown
      // option.
      if (argument.rfind(name + "=", 0) != 0) return false;
      *value = argument.substr(name.size() + 1);
      return true;
    };
    std::string value;
    // The empty test must come before argument[0] is looked at. A lone "-" is a file, standard
    // input, and after "--" everything is a file, even "--csv".
    if (options_done || argument.empty() || argument[0] != '-' || argument == "-") {
      options.files.push_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help" || argument == "--version") {
      options.action = argument == "--help" ? DumpAction::kHelp : DumpAction::kVersion;
      // Returns before the combination check, so "--help" without a FILE is no usage error, and
      // arguments behind it are not looked at.
      return parsed;
    } else if (argument == "--csv") {
      options.style = DumpStyle::kCsv;
    } else if (argument == "--brief") {
      options.detail = LastCallDetail::kBrief;
    } else if (argument == "--summary") {
      options.action = DumpAction::kSummary;
    } else if (valued("--by", &value)) {
      if (missing) return problem("--by needs day, month or year");
      const std::optional<SummaryPeriod> period = summary_period_of_word(value);
      if (!period) return problem("unknown period '" + value + "'; give day, month or year");
      options.filter.period = *period;
      summary_options.push_back("--by");
    } else if (valued("--network", &value)) {
      if (missing) return problem("--network needs a network name");
      // Given twice, the later value replaces the earlier one, as with --by, --since and --until.
      options.filter.network = value;
      summary_options.push_back("--network");
    } else if (valued("--since", &value) || valued("--until", &value)) {
      // Both names have seven characters, so this gets the name from "--since=2024-02-29" as well
      // as from "--since". The reference argument stays on the option even when valued has moved i
      // on.
      const std::string name = argument.substr(0, 7);
      if (missing) return problem(name + " needs a date, YYYY-MM-DD");
      const std::optional<CalendarDate> date = parse_calendar_date(value);
      if (!date) return problem(name + ": '" + value + "' is not a real date YYYY-MM-DD");
      (name == "--since" ? options.filter.since : options.filter.until) = date;
      summary_options.push_back(name);
    } else if (argument == "--lastcall" || argument == "--history" || valued("--kind", &value)) {
      if (missing) return problem("--kind needs lastcall or history");
      // The short forms carry the kind in their own name: "--lastcall" without its two dashes is
      // "lastcall".
      const std::string word = argument.rfind("--kind", 0) == 0 ? value : argument.substr(2);
      const std::optional<DumpKind> kind = kind_of_word(word);
      if (!kind) return problem("unknown kind '" + word + "'; give lastcall or history");
      // Repeating the same kind is allowed, so "--lastcall --kind lastcall" passes while
      // "--lastcall --history" does not.
      if (options.kind && *options.kind != *kind) return problem("give one kind only");
      options.kind = kind;
    } else {
      return problem("unknown option '" + argument + "'");
    }
  }
  // Checked after the loop because --summary may come behind the options that need it, as in "--by
  // day --summary FILE".
  if (std::optional<std::string> wrong = combination_problem(options, summary_options)) {
    return problem(std::move(*wrong));
  }
  return parsed;
}

}  // namespace telvix
