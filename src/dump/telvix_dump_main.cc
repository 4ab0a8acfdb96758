// telvix-dump: shows the FD mailer's statistics files that TELVIX writes, record
// 1 of a LASTCALL file and every OUTBOUND.HIS record, in readable form.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "dump/dump_format.h"
#include "dump/file_lookup.h"
#include "dump/history_summary.h"
#include "platform/console_output.h"
#include "platform/host_settings.h"
#include "platform/process.h"

#ifndef TELVIX_VERSION
#error "TELVIX_VERSION must be defined by the build"
#endif

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFileError = 1;
constexpr int kExitUsage = 2;

const char kUsage[] =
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
    "it (another letter case; outside drive folders also a longer name by its\n"
    "8.3 form). A FILE of - is standard input, whose kind --kind must tell.\n"
    "\n"
    "Exit status: 0 every file was shown, 1 a file could not be read or is\n"
    "damaged (its whole records are shown), or standard output could not be\n"
    "written, 2 a usage error.\n";

int usage_error(const std::string& problem) {
  std::cerr << "telvix-dump: " << problem << "\n"
            << "Try 'telvix-dump --help' for more information.\n";
  return kExitUsage;
}

// Writes `text` to standard output; false, with a message, when it cannot.
bool print(const std::string& text) {
  std::cout << text;
  std::cout.flush();
  if (std::cout) return true;
  std::cerr << "telvix-dump: cannot write to standard output\n";
  return false;
}

std::optional<telvix::DumpKind> kind_of_word(const std::string& word) {
  if (word == "lastcall") return telvix::DumpKind::kLastCall;
  if (word == "history") return telvix::DumpKind::kHistory;
  return std::nullopt;
}

const char* kind_name(telvix::DumpKind kind) {
  return kind == telvix::DumpKind::kLastCall ? "a LASTCALL file" : "an OUTBOUND.HIS file";
}

// The whole file, or nullopt with a problem to report.
std::optional<std::string> read_whole(const std::string& path, std::string* problem) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) {
    *problem = "no such file";
    return std::nullopt;
  }
  if (error) {
    *problem = error.message();
    return std::nullopt;
  }
  if (status.type() == fs::file_type::directory) {
    *problem = "is a folder, not a file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *problem = "cannot be opened for reading";
    return std::nullopt;
  }
  std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    *problem = "read error";
    return std::nullopt;
  }
  return contents;
}

std::optional<std::string> read_standard_input(std::string* problem) {
  std::string contents{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  if (std::cin.bad()) {
    *problem = "read error";
    return std::nullopt;
  }
  return contents;
}

}  // namespace

// The summary's options; set only with --summary.
struct SummaryRequest {
  bool wanted = false;
  telvix::SummaryFilter filter;
  std::vector<std::string> options;  // those given, for a usage error without --summary
};

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  telvix::DumpStyle style = telvix::DumpStyle::kColumns;
  telvix::LastCallDetail detail = telvix::LastCallDetail::kWhole;
  SummaryRequest summary;
  std::optional<telvix::DumpKind> forced_kind;
  std::vector<std::string> files;
  bool options_done = false;
  auto force_kind = [&forced_kind](telvix::DumpKind kind) {
    if (forced_kind && *forced_kind != kind) return false;
    forced_kind = kind;
    return true;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // "--name value" or "--name=value": true with `value` set when `argument`
    // is that option; a missing value is told by `missing`.
    bool missing = false;
    auto valued = [&](const std::string& name, std::string* value) {
      if (argument == name) {
        if (i + 1 == arguments.size()) {
          missing = true;
          return true;
        }
        *value = arguments[++i];
        return true;
      }
      if (argument.rfind(name + "=", 0) != 0) return false;
      *value = argument.substr(name.size() + 1);
      return true;
    };
    std::string value;
    if (options_done || argument.empty() || argument[0] != '-' || argument == "-") {
      files.push_back(argument);
    } else if (argument == "--") {
      options_done = true;
    } else if (argument == "--help") {
      return print(kUsage) ? kExitDone : kExitFileError;
    } else if (argument == "--version") {
      return print(std::string("telvix-dump ") + TELVIX_VERSION + "\n") ? kExitDone
                                                                        : kExitFileError;
    } else if (argument == "--csv") {
      style = telvix::DumpStyle::kCsv;
    } else if (argument == "--brief") {
      detail = telvix::LastCallDetail::kBrief;
    } else if (argument == "--summary") {
      summary.wanted = true;
    } else if (valued("--by", &value)) {
      if (missing) return usage_error("--by needs day, month or year");
      const std::optional<telvix::SummaryPeriod> period = telvix::summary_period_of_word(value);
      if (!period) return usage_error("unknown period '" + value + "'; give day, month or year");
      summary.filter.period = *period;
      summary.options.push_back("--by");
    } else if (valued("--network", &value)) {
      if (missing) return usage_error("--network needs a network name");
      summary.filter.network = value;
      summary.options.push_back("--network");
    } else if (valued("--since", &value) || valued("--until", &value)) {
      const std::string name = argument.substr(0, 7);
      if (missing) return usage_error(name + " needs a date, YYYY-MM-DD");
      const std::optional<telvix::CalendarDate> date = telvix::parse_calendar_date(value);
      if (!date) return usage_error(name + ": '" + value + "' is not a real date YYYY-MM-DD");
      (name == "--since" ? summary.filter.since : summary.filter.until) = date;
      summary.options.push_back(name);
    } else if (argument == "--lastcall" || argument == "--history" || valued("--kind", &value)) {
      if (missing) return usage_error("--kind needs lastcall or history");
      const std::string word = argument.rfind("--kind", 0) == 0 ? value : argument.substr(2);
      const std::optional<telvix::DumpKind> kind = kind_of_word(word);
      if (!kind) return usage_error("unknown kind '" + word + "'; give lastcall or history");
      if (!force_kind(*kind)) return usage_error("give one kind only");
    } else {
      return usage_error("unknown option '" + argument + "'");
    }
  }
  if (!summary.wanted && !summary.options.empty()) {
    return usage_error(summary.options.front() + " goes with --summary");
  }
  if (summary.wanted) {
    if (detail == telvix::LastCallDetail::kBrief) {
      return usage_error("--brief is for LASTCALL files; --summary sums OUTBOUND.HIS files");
    }
    if (forced_kind == telvix::DumpKind::kLastCall) {
      return usage_error("--summary sums OUTBOUND.HIS files, not LASTCALL files");
    }
    const auto& filter = summary.filter;
    if (filter.since && filter.until && *filter.since > *filter.until) {
      return usage_error("--since is after --until");
    }
  }
  if (files.empty()) return usage_error("no file given");

  // Every file's kind is settled before any file is read.
  std::vector<telvix::DumpKind> kinds;
  bool standard_input = false;
  for (const std::string& file : files) {
    if (file == "-") {
      if (standard_input) return usage_error("- (standard input) can be read only once");
      if (!forced_kind) {
        return usage_error(
            "-: standard input has no name to tell its kind; give --kind lastcall "
            "or --kind history");
      }
      standard_input = true;
    }
    const std::optional<telvix::DumpKind> kind =
        forced_kind ? forced_kind : telvix::dump_kind_of_name(file);
    if (!kind) {
      return usage_error(file +
                         ": the name is neither LASTCALL* nor OUTBOUND.HIS; give --kind lastcall "
                         "or --kind history");
    }
    if (summary.wanted && *kind == telvix::DumpKind::kLastCall) {
      return usage_error("--summary sums OUTBOUND.HIS files: " + file + " is a LASTCALL file");
    }
    // CSV is one table with one header line, so of one kind of file.
    if (style == telvix::DumpStyle::kCsv && !kinds.empty() && *kind != kinds.front()) {
      return usage_error("--csv makes one table of one kind of file: " + files.front() + " is " +
                         kind_name(kinds.front()) + ", " + file + " " + kind_name(*kind));
    }
    kinds.push_back(*kind);
  }

  const telvix::HostSettings settings = telvix::read_host_settings();
  int status = kExitDone;
  bool header_done = false;
  bool shown_any = false;
  telvix::HistorySummary sums(summary.filter);
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string problem;
    std::string label = files[i];
    std::optional<std::string> contents;
    if (files[i] == "-") {
      contents = read_standard_input(&problem);
    } else {
      const telvix::FileLookup lookup = telvix::look_up_file(files[i], settings.drives);
      if (lookup.note) std::cerr << "telvix-dump: note: " << *lookup.note << "\n";
      label = lookup.path;
      if (lookup.problem) {
        problem = *lookup.problem;
      } else {
        contents = read_whole(lookup.path, &problem);
      }
    }
    if (!contents) {
      std::cerr << "telvix-dump: " << files[i] << ": " << problem << "\n";
      status = kExitFileError;
      continue;
    }
    const telvix::DumpListing listing =
        summary.wanted ? sums.add_file(label, *contents)
        : kinds[i] == telvix::DumpKind::kLastCall
            ? telvix::dump_last_call(label, *contents, style, !header_done, detail)
            : telvix::dump_history(label, *contents, style, !header_done);
    for (const std::string& note : listing.notes)
      std::cerr << "telvix-dump: note: " << note << "\n";
    if (!summary.wanted) {
      // In columns, a blank line parts one file's listing from the next.
      if (style == telvix::DumpStyle::kColumns && shown_any && !print("\n")) return kExitFileError;
      if (!print(listing.output)) return kExitFileError;
    }
    if (listing.damage) {
      std::cerr << "telvix-dump: " << *listing.damage << "\n";
      status = kExitFileError;
    }
    header_done = true;
    shown_any = true;
  }
  if (summary.wanted) {
    if (style == telvix::DumpStyle::kCsv) {
      if (!print(sums.csv())) return kExitFileError;
    } else {
      const bool drawable = telvix::StdoutConsoleOutput(settings.terminal).is_terminal();
      const telvix::ChartGlyphs glyphs =
          telvix::chart_glyphs_for(drawable, telvix::ProcessEnvironment().entries());
      if (!print(sums.columns(glyphs))) return kExitFileError;
    }
  }
  return status;
}
