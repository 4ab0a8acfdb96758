/*
 * Renders a finished HistorySummary as aligned tables with a chart, as CSV, or as a note about a
 * network filter that matched nothing. The tables take two passes over the same networks: the
 * first measures each row, the second writes the rows with the widths found. The text is returned
 * to the caller, and the summary is only read.
 */
#include "dump/summary_report.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "dump/csv_text.h"
#include "dump/dump_text.h"

namespace telvix {
namespace {

// The table rows of the columns: a period or "total", then the three sums.
struct TableRow {
  std::string period, calls, received, sent;
};

TableRow table_row(const std::string& period, const TrafficSums& sums) {
  return {period, std::to_string(sums.calls), std::to_string(sums.received),
          std::to_string(sums.sent)};
}

struct TableWidths {
  // The title row is never passed to fit(), so the widths start at the lengths of its words.
  std::size_t period = 6, calls = 5, received = 8, sent = 4;  // the titles
  void fit(const TableRow& row) {
    period = std::max(period, row.period.size());
    calls = std::max(calls, row.calls.size());
    received = std::max(received, row.received.size());
    sent = std::max(sent, row.sent.size());
  }
};

std::string table_line(const TableRow& row, const TableWidths& widths) {
  return pad_right(row.period, widths.period) + "  " + pad_left(row.calls, widths.calls) + "  " +
         pad_left(row.received, widths.received) + "  " + pad_left(row.sent, widths.sent) + "\n";
}

std::string heading(const HistorySummary& summary) {
  const SummaryFilter& filter = summary.filter();
  std::string labels;
  for (const std::string& label : summary.labels()) {
    labels += (labels.empty() ? "" : ", ") + label;
  }
  // The count before "of" is the records summed, the one after it the records read. Filters are
  // named only when set.
  std::string text = "== summary by " + std::string(summary_period_word(filter.period)) + " of " +
                     labels + ": " + std::to_string(summary.records_summed()) + " of " +
                     records_phrase(summary.records_read());
  if (filter.network) text += "; network " + quoted_text(*filter.network);
  if (filter.since) text += "; since " + date_text(*filter.since);
  if (filter.until) text += "; until " + date_text(*filter.until);
  return text + "\n";
}

}  // namespace

std::string summary_columns(const HistorySummary& summary, const ChartGlyphs& glyphs) {
  const std::vector<NetworkTraffic> list = summary.networks();
  // Gathers the grand total while measuring; one set of widths serves all tables, so their columns
  // line up from network to network.
  TrafficSums all;
  TableWidths widths;
  for (const NetworkTraffic& network : list) {
    for (const auto& [period, sums] : network.periods) widths.fit(table_row(period, sums));
    widths.fit(table_row("total", network.total));
    add_to(all, network.total);
  }
  // The grand total can be wider than any row before it: two networks of 60000 calls add up to
  // 120000, six digits where five were enough.
  widths.fit(table_row("total", all));
  const TableRow titles{"period", "calls", "received", "sent"};

  std::string text = heading(summary);
  for (const NetworkTraffic& network : list) {
    text += "\n== " + network_title(network) + "\n" + table_line(titles, widths);
    for (const auto& [period, sums] : network.periods) {
      text += table_line(table_row(period, sums), widths);
    }
    text += table_line(table_row("total", network.total), widths);
  }
  text += "\n== all networks\n" + table_line(titles, widths) +
          table_line(table_row("total", all), widths);
  // With no networks the text ends at the grand total, without the blank line that sets off the
  // chart.
  if (list.empty()) return text;
  return text + "\n" + summary_chart(list, summary.filter().period, glyphs);
}

std::string summary_csv(const HistorySummary& summary) {
  std::string text =
      csv_line({"network_name", "via_name", "period", "calls", "received_bytes", "sent_bytes"});
  // Only period rows are written, no totals, so adding up a column counts each call once.
  for (const NetworkTraffic& network : summary.networks()) {
    for (const auto& [period, sums] : network.periods) {
      text += csv_line({printable_text(network.network_name, QuoteMark::kKept),
                        printable_text(network.via_name, QuoteMark::kKept), period,
                        std::to_string(sums.calls), std::to_string(sums.received),
                        std::to_string(sums.sent)});
    }
  }
  return text;
}

// The filter's network is dereferenced below, so network_unmatched() may be true only when that
// filter is set.
std::optional<std::string> unmatched_network_note(const HistorySummary& summary) {
  if (!summary.network_unmatched()) return std::nullopt;
  std::vector<std::string> names;
  for (const std::string& name : summary.names_held()) names.push_back(quoted_text(name));
  // Stands last, for names the summary met but does not list.
  if (summary.more_names_held()) names.push_back("others");
  const std::string held = names.empty() ? "no record" : listed(names);
  return "no record names the network " + quoted_text(*summary.filter().network) +
         "; the files hold " + held;
}

}  // namespace telvix
