// telvix-dump's command line: what it asks for, read into one struct.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dump/dump_kind.h"
#include "dump/history_summary.h"
#include "dump/last_call_listing.h"
#include "dump/listing.h"

namespace telvix {

enum class DumpAction { kList, kSummary, kHelp, kVersion };

struct DumpOptions {
  DumpAction action = DumpAction::kList;
  DumpStyle style = DumpStyle::kColumns;
  LastCallDetail detail = LastCallDetail::kWhole;
  std::optional<DumpKind> kind;  // --kind: every FILE is of it
  SummaryFilter filter;          // --summary's
  std::vector<std::string> files;
};

struct ParsedOptions {
  DumpOptions options;
  std::optional<std::string> usage_problem;  // for a usage error: what is wrong
};

// Options in any order, "--name value" or "--name=value"; after "--" every
// argument is a FILE. --help and --version end the reading where they stand.
ParsedOptions parse_dump_options(const std::vector<std::string>& arguments);

// What --help shows.
extern const char kDumpUsage[];

}  // namespace telvix
