// The traffic in OUTBOUND.HIS files summed per network and period: the calls,
// the received and the sent bytes. The files are read as their records come,
// and the sums hold one entry per network and period whatever their length;
// summary_report.h shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dump/calendar_date.h"
#include "dump/listing.h"
#include "platform/byte_stream.h"

namespace telvix {

enum class SummaryPeriod { kDay, kMonth, kYear };

// "day", "month" or "year".
std::optional<SummaryPeriod> summary_period_of_word(const std::string& word);
const char* summary_period_word(SummaryPeriod period);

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
void add_to(TrafficSums& sums, const TrafficSums& more);

struct NetworkTraffic {
  std::string network_name;  // the bytes of the record's fields
  std::string via_name;
  // By period text: "YYYY-MM-DD", "YYYY-MM" or "YYYY", which sort in time
  // order, and kBadDatePeriod, which sorts after them.
  std::map<std::string, TrafficSums> periods;
  TrafficSums total;
};

class HistorySummary {
 public:
  // Of the network names the files hold, told when --network matches none,
  // at most this many are kept: the first in byte order.
  static constexpr std::size_t kNamesKept = 10;

  explicit HistorySummary(SummaryFilter filter);

  // Sums the whole records of one file as they are read. `label` is its name
  // as it is to be shown. The report has no output: its notes tell of
  // records with a bad date, its damage of stray bytes, its failure of a
  // read that failed (the records before it are summed).
  ListingReport add_file(const std::string& label, ByteSource& source);

  const SummaryFilter& filter() const { return filter_; }
  const std::vector<std::string>& labels() const { return labels_; }
  std::uint64_t records_read() const { return records_read_; }
  std::uint64_t records_summed() const { return records_summed_; }
  // The networks in the order of their names.
  std::vector<NetworkTraffic> networks() const;

  // Whether --network named a network that no record holds.
  bool network_unmatched() const { return filter_.network && !network_matched_; }
  // Then: the network names the records hold, the first kNamesKept in byte
  // order, and whether there are more.
  const std::set<std::string>& names_held() const { return names_held_; }
  bool more_names_held() const { return more_names_held_; }

 private:
  // Sums one record that the filter lets through, counting a bad date.
  void add_record(const std::string& record, std::uint64_t& bad_dates);
  void hold_name(const std::string& name);
  std::string period_of(const CalendarDate& date) const;

  SummaryFilter filter_;
  std::optional<std::string> wanted_network_;  // folded
  std::vector<std::string> labels_;
  std::uint64_t records_read_ = 0;
  std::uint64_t records_summed_ = 0;
  std::map<std::pair<std::string, std::string>, NetworkTraffic> networks_;
  bool network_matched_ = false;
  std::set<std::string> names_held_;
  bool more_names_held_ = false;
};

}  // namespace telvix
