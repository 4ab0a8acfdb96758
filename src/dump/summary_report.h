// The summary as telvix-dump shows it: a table per network with the totals and
// the chart, or CSV; and the note when --network matched no record.
#pragma once

#include <optional>
#include <string>

#include "dump/history_summary.h"
#include "dump/summary_chart.h"

namespace telvix {

// A heading, a table per network with its total row, the total of all, then
// the chart.
std::string summary_columns(const HistorySummary& summary, const ChartGlyphs& glyphs);
// One header line, one row per network and period (RFC 4180).
std::string summary_csv(const HistorySummary& summary);
// When --network named a network that no record holds: a note that names the
// networks the records do hold.
std::optional<std::string> unmatched_network_note(const HistorySummary& summary);

}  // namespace telvix
