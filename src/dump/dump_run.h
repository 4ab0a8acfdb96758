// What telvix-dump does with its options: lists the files given, or sums
// them, telling on standard error what went wrong with each. Every line it
// tells begins "telvix-dump: ", with every byte of a name or path that a
// terminal would not show escaped.
#pragma once

#include <string>

#include "dump/dump_options.h"
#include "dump/summary_chart.h"
#include "platform/byte_stream.h"

namespace telvix {

inline constexpr int kDumpDone = 0;
inline constexpr int kDumpFileError = 1;
inline constexpr int kDumpUsageError = 2;

// Where telvix-dump works: TELVIX_DRIVES ("" when unset), and its two outputs.
struct DumpPlace {
  std::string drives_setting;
  ByteSink& out;
  ByteSink& err;
};

// The exit status of a usage error, told with `problem`.
int dump_usage_error(ByteSink& err, const std::string& problem);
// Writes `text` (--help, --version) whole; the exit status.
int show_text(const DumpPlace& place, const std::string& text);

// The listings of options.files, one after the other; the exit status.
int list_files(const DumpOptions& options, const DumpPlace& place);
// The summary of options.files; the exit status.
int sum_files(const DumpOptions& options, const ChartGlyphs& glyphs, const DumpPlace& place);

}  // namespace telvix
