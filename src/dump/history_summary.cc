#include "dump/history_summary.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

#include "common/encoding.h"
#include "common/text.h"
#include "mailerstats/local_time.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

namespace hl = history_layout;

// The widest chart line: one column short of 80, so that a terminal that
// wraps at the 80th column does not add an empty line.
constexpr std::size_t kChartWidth = 79;

std::string four_digits(int value) {
  const std::string digits = std::to_string(value);
  return std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

std::string date_text(const CalendarDate& date) {
  return four_digits(date.year) + "-" + two_digits(date.month) + "-" + two_digits(date.day);
}

std::string quoted(const std::string& bytes) { return "\"" + printable_text(bytes) + "\""; }

std::string network_title(const NetworkTraffic& network) {
  return quoted(network.network_name) + " via " + quoted(network.via_name);
}

const char* period_word(SummaryPeriod period) {
  switch (period) {
    case SummaryPeriod::kDay:
      return "day";
    case SummaryPeriod::kYear:
      return "year";
    case SummaryPeriod::kMonth:
      break;
  }
  return "month";
}

void add_to(TrafficSums& sums, const TrafficSums& more) {
  sums.calls += more.calls;
  sums.received += more.received;
  sums.sent += more.sent;
}

// The table rows of the columns: a period or "total", then the three sums.
struct TableRow {
  std::string period, calls, received, sent;
};

TableRow table_row(const std::string& period, const TrafficSums& sums) {
  return {period, std::to_string(sums.calls), std::to_string(sums.received),
          std::to_string(sums.sent)};
}

struct TableWidths {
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

// A sum drawn as a bar: what it adds up to below 0 draws nothing.
std::uint64_t drawn(std::int64_t value) {
  return value > 0 ? static_cast<std::uint64_t>(value) : 0;
}

// `value` of `largest` as a share of `width` columns, rounded half up.
std::size_t columns_of(std::uint64_t value, std::uint64_t largest, std::size_t width) {
  if (largest == 0) return 0;
  const long double share = static_cast<long double>(value) / static_cast<long double>(largest);
  return static_cast<std::size_t>(std::floor(share * static_cast<long double>(width) + 0.5L));
}

std::string repeated(const std::string& glyph, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += glyph;
  return text;
}

// The bar of one period: received columns, then sent columns, together the
// period's share of the largest period. A part that is not zero shows at
// least one column, so that no traffic looks like none.
std::string chart_bar(const TrafficSums& sums, std::uint64_t largest, std::size_t width,
                      const ChartGlyphs& glyphs) {
  const std::uint64_t received = drawn(sums.received);
  const std::uint64_t sent = drawn(sums.sent);
  const std::size_t both = columns_of(received + sent, largest, width);
  std::size_t received_columns = columns_of(received, largest, width);
  if (received > 0) received_columns = std::max<std::size_t>(received_columns, 1);
  std::size_t sent_columns = both > received_columns ? both - received_columns : 0;
  if (sent > 0) sent_columns = std::max<std::size_t>(sent_columns, 1);
  if (received_columns + sent_columns > width) received_columns = width - sent_columns;
  return repeated(glyphs.received, received_columns) + repeated(glyphs.sent, sent_columns) +
         std::string(width - received_columns - sent_columns, ' ');
}

// A line cut to the chart's width, marked where it was cut.
std::string fitted(const std::string& line) {
  return line.size() <= kChartWidth ? line : line.substr(0, kChartWidth - 3) + "...";
}

}  // namespace

bool is_real_date(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

std::optional<CalendarDate> parse_calendar_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&text](std::size_t first, std::size_t count) {
    int value = 0;
    for (std::size_t i = first; i < first + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = value * 10 + (text[i] - '0');
    }
    return value;
  };
  const CalendarDate date{number(0, 4), number(5, 2), number(8, 2)};
  if (!is_real_date(date.year, date.month, date.day)) return std::nullopt;
  return date;
}

std::optional<SummaryPeriod> summary_period_of_word(const std::string& word) {
  if (word == "day") return SummaryPeriod::kDay;
  if (word == "month") return SummaryPeriod::kMonth;
  if (word == "year") return SummaryPeriod::kYear;
  return std::nullopt;
}

ChartGlyphs chart_glyphs_for(bool drawable_terminal, const std::vector<std::string>& environment) {
  if (!drawable_terminal) return kAsciiGlyphs;
  const auto value_of = [&environment](std::string_view name) -> std::string {
    for (const std::string& entry : environment) {
      if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
          entry[name.size()] == '=') {
        return entry.substr(name.size() + 1);
      }
    }
    return "";
  };
  std::string locale;
  for (std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = value_of(name);
    if (!locale.empty()) break;
  }
  // "en_US.UTF-8", "C.utf8": the code set after the dot, in any letter case,
  // with or without the dash.
  const std::size_t dot = locale.find('.');
  std::string code_set = upper_case(dot == std::string::npos ? "" : locale.substr(dot + 1));
  code_set = code_set.substr(0, code_set.find('@'));
  return code_set == "UTF-8" || code_set == "UTF8" ? kBlockGlyphs : kAsciiGlyphs;
}

std::string human_bytes(std::int64_t bytes) {
  const std::string sign = bytes < 0 ? "-" : "";
  // The magnitude, also of the smallest 64-bit value.
  const std::uint64_t magnitude =
      bytes < 0 ? ~static_cast<std::uint64_t>(bytes) + 1 : static_cast<std::uint64_t>(bytes);
  if (magnitude < 1024) return sign + std::to_string(magnitude) + " B";
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  std::size_t unit = 0;
  std::uint64_t size = 1024;
  while (unit + 1 < std::size(kUnits) && magnitude / size >= 1024) {
    size *= 1024;
    ++unit;
  }
  std::uint64_t whole = magnitude / size;
  // The remainder is below 2^60, so ten times it stays within 64 bits.
  std::uint64_t tenths = (magnitude % size * 10 + size / 2) / size;
  if (tenths == 10) {
    ++whole;
    tenths = 0;
  }
  if (whole == 1024 && unit + 1 < std::size(kUnits)) {
    whole = 1;
    ++unit;
  }
  return sign + std::to_string(whole) + "." + std::to_string(tenths) + " " + kUnits[unit];
}

std::string HistorySummary::period_of(const CalendarDate& date) const {
  switch (filter_.period) {
    case SummaryPeriod::kDay:
      return date_text(date);
    case SummaryPeriod::kYear:
      return four_digits(date.year);
    case SummaryPeriod::kMonth:
      break;
  }
  return four_digits(date.year) + "-" + two_digits(date.month);
}

DumpListing HistorySummary::add_file(const std::string& label, const std::string& contents) {
  DumpListing listing;
  listing.damage = history_damage(label, contents.size());
  labels_.push_back(label);
  const std::optional<std::string> wanted =
      filter_.network ? std::optional<std::string>(upper_case(*filter_.network)) : std::nullopt;
  std::uint64_t bad_dates = 0;
  const std::size_t count = contents.size() / hl::kRecordLength;
  for (std::size_t r = 0; r < count; ++r) {
    const std::string record = contents.substr(r * hl::kRecordLength, hl::kRecordLength);
    ++records_read_;
    const std::string network_name =
        counted_text(record, hl::kNetworkName, hl::kNetworkNameCapacity);
    if (wanted && upper_case(network_name) != *wanted) continue;
    const LocalTime time = read_history_time(record);
    std::string period = kBadDatePeriod;
    if (is_real_date(time.year, time.month, time.day)) {
      const CalendarDate date{time.year, time.month, time.day};
      if ((filter_.since && date < *filter_.since) || (filter_.until && date > *filter_.until)) {
        continue;
      }
      period = period_of(date);
    } else {
      ++bad_dates;
    }
    const std::string via_name = counted_text(record, hl::kViaName, hl::kViaNameCapacity);
    const auto [entry, added] = networks_.try_emplace({network_name, via_name});
    NetworkTraffic& network = entry->second;
    if (added) {
      network.network_name = network_name;
      network.via_name = via_name;
    }
    const TrafficSums one{1, record_long(record, hl::kReceivedBytes),
                          record_long(record, hl::kSentBytes)};
    add_to(network.periods[period], one);
    add_to(network.total, one);
    ++records_summed_;
  }
  if (bad_dates > 0) {
    listing.notes.push_back(label + ": " + records_phrase(bad_dates) +
                            (bad_dates == 1 ? " has a date that is not a real date"
                                            : " have dates that are not real dates") +
                            "; summed under \"" + kBadDatePeriod + "\"");
  }
  return listing;
}

std::vector<NetworkTraffic> HistorySummary::networks() const {
  std::vector<NetworkTraffic> list;
  for (const auto& [key, network] : networks_) list.push_back(network);
  return list;
}

std::string HistorySummary::columns(const ChartGlyphs& glyphs) const {
  const std::vector<NetworkTraffic> list = networks();
  TrafficSums all;
  TableWidths widths;
  for (const NetworkTraffic& network : list) {
    for (const auto& [period, sums] : network.periods) widths.fit(table_row(period, sums));
    widths.fit(table_row("total", network.total));
    add_to(all, network.total);
  }
  widths.fit(table_row("total", all));
  const TableRow titles{"period", "calls", "received", "sent"};

  std::string labels;
  for (const std::string& label : labels_) labels += (labels.empty() ? "" : ", ") + label;
  std::string text = "== summary by " + std::string(period_word(filter_.period)) + " of " + labels +
                     ": " + std::to_string(records_summed_) + " of " +
                     records_phrase(records_read_);
  if (filter_.network) text += "; network " + quoted(*filter_.network);
  if (filter_.since) text += "; since " + date_text(*filter_.since);
  if (filter_.until) text += "; until " + date_text(*filter_.until);
  text += "\n";
  for (const NetworkTraffic& network : list) {
    text += "\n== " + network_title(network) + "\n" + table_line(titles, widths);
    for (const auto& [period, sums] : network.periods) {
      text += table_line(table_row(period, sums), widths);
    }
    text += table_line(table_row("total", network.total), widths);
  }
  text += "\n== all networks\n" + table_line(titles, widths) +
          table_line(table_row("total", all), widths);
  if (list.empty()) return text;

  // The chart: the period, the bar, then the received and the sent figure,
  // each column as wide as its widest cell.
  std::size_t period_width = 0, received_width = 0, sent_width = 0;
  for (const NetworkTraffic& network : list) {
    for (const auto& [period, sums] : network.periods) {
      period_width = std::max(period_width, period.size());
      received_width = std::max(received_width, human_bytes(sums.received).size());
      sent_width = std::max(sent_width, human_bytes(sums.sent).size());
    }
  }
  const std::size_t bar_width =
      kChartWidth - period_width - 2 - 2 - received_width - 3 - sent_width;
  text +=
      "\n" +
      fitted("== bytes per " + std::string(period_word(filter_.period)) + " (" + glyphs.received +
             " received, " + glyphs.sent + " sent), to scale within each network") +
      "\n";
  for (const NetworkTraffic& network : list) {
    std::uint64_t largest = 0;
    for (const auto& [period, sums] : network.periods) {
      largest = std::max(largest, drawn(sums.received) + drawn(sums.sent));
    }
    text += fitted(network_title(network)) + "\n";
    for (const auto& [period, sums] : network.periods) {
      text += pad_right(period, period_width) + "  " + chart_bar(sums, largest, bar_width, glyphs) +
              "  " + pad_left(human_bytes(sums.received), received_width) + " + " +
              pad_left(human_bytes(sums.sent), sent_width) + "\n";
    }
  }
  return text;
}

std::string HistorySummary::csv() const {
  std::string text =
      csv_line({"network_name", "via_name", "period", "calls", "received_bytes", "sent_bytes"});
  for (const NetworkTraffic& network : networks()) {
    for (const auto& [period, sums] : network.periods) {
      text += csv_line({printable_text(network.network_name, QuoteMark::kKept),
                        printable_text(network.via_name, QuoteMark::kKept), period,
                        std::to_string(sums.calls), std::to_string(sums.received),
                        std::to_string(sums.sent)});
    }
  }
  return text;
}

}  // namespace telvix
