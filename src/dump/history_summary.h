// The traffic in OUTBOUND.HIS files summed per network and period: the calls,
// the received and the sent bytes, as columns with a chart of the bytes or as
// CSV. Like the listings, it is pure: the caller reads the files and prints.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dump/dump_format.h"

namespace telvix {

enum class SummaryPeriod { kDay, kMonth, kYear };

struct CalendarDate {
  int year = 1;
  int month = 1;
  int day = 1;
  auto operator<=>(const CalendarDate&) const = default;
};

// A real date of the years 1 to 9999.
bool is_real_date(int year, int month, int day);
// "YYYY-MM-DD" naming a real date; nullopt for anything else.
std::optional<CalendarDate> parse_calendar_date(const std::string& text);
// "day", "month" or "year".
std::optional<SummaryPeriod> summary_period_of_word(const std::string& word);

struct SummaryFilter {
  SummaryPeriod period = SummaryPeriod::kMonth;
  // A network name, matched with a..z folded; every network when unset.
  std::optional<std::string> network;
  // Both ends included. Records whose date is not a real date are summed
  // whatever the dates.
  std::optional<CalendarDate> since;
  std::optional<CalendarDate> until;
};

// The period row of a record whose date is not a real date.
inline constexpr char kBadDatePeriod[] = "bad date";

struct TrafficSums {
  std::uint64_t calls = 0;
  std::int64_t received = 0;
  std::int64_t sent = 0;
};

struct NetworkTraffic {
  std::string network_name;  // the bytes of the record's fields
  std::string via_name;
  // By period text: "YYYY-MM-DD", "YYYY-MM" or "YYYY", which sort in time
  // order, and kBadDatePeriod, which sorts after them.
  std::map<std::string, TrafficSums> periods;
  TrafficSums total;
};

// The bars of the chart: one character for received bytes, one for sent.
struct ChartGlyphs {
  std::string received;
  std::string sent;
};
inline const ChartGlyphs kAsciiGlyphs{"#", "+"};
inline const ChartGlyphs kBlockGlyphs{"\u2588", "\u2592"};

// Block characters where standard output is a terminal that can be drawn on
// and the locale (LC_ALL, else LC_CTYPE, else LANG, the first that is set and
// not empty) is UTF-8; ASCII everywhere else. `environment` holds
// "NAME=value" entries.
ChartGlyphs chart_glyphs_for(bool drawable_terminal, const std::vector<std::string>& environment);

// A byte count in binary units: "0 B" to "1023 B", then "1.0 KiB" up to EiB
// with one decimal, rounded half up.
std::string human_bytes(std::int64_t bytes);

class HistorySummary {
 public:
  explicit HistorySummary(SummaryFilter filter) : filter_(std::move(filter)) {}

  // Sums the whole records of one file. The listing's output stays empty; its
  // notes tell of records with a bad date, its damage of stray bytes.
  DumpListing add_file(const std::string& label, const std::string& contents);

  // The networks in the order of their names.
  std::vector<NetworkTraffic> networks() const;

  // A heading, a table per network with its total row, the total of all,
  // then the chart; every chart line fits 80 columns.
  std::string columns(const ChartGlyphs& glyphs) const;
  // One header line, one row per network and period (RFC 4180).
  std::string csv() const;

 private:
  std::string period_of(const CalendarDate& date) const;

  SummaryFilter filter_;
  std::vector<std::string> labels_;
  std::uint64_t records_read_ = 0;
  std::uint64_t records_summed_ = 0;
  std::map<std::pair<std::string, std::string>, NetworkTraffic> networks_;
};

}  // namespace telvix
