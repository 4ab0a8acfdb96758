#include "dump/history_summary.h"

#include <iterator>
#include <string_view>
#include <utility>

#include "common/encoding.h"
#include "common/text.h"
#include "dump/dump_text.h"
#include "dump/history_listing.h"
#include "dump/record_reader.h"
#include "mailerstats/local_time.h"
#include "mailerstats/records.h"

namespace telvix {

namespace hl = history_layout;

std::optional<SummaryPeriod> summary_period_of_word(const std::string& word) {
  if (word == "day") return SummaryPeriod::kDay;
  if (word == "month") return SummaryPeriod::kMonth;
  if (word == "year") return SummaryPeriod::kYear;
  return std::nullopt;
}

const char* summary_period_word(SummaryPeriod period) {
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

HistorySummary::HistorySummary(SummaryFilter filter) : filter_(std::move(filter)) {
  if (filter_.network) wanted_network_ = upper_case(*filter_.network);
}

std::string HistorySummary::period_of(const CalendarDate& date) const {
  switch (filter_.period) {
    case SummaryPeriod::kDay:
      return date_text(date);
    case SummaryPeriod::kYear:
      return year_text(date);
    case SummaryPeriod::kMonth:
      break;
  }
  return month_text(date);
}

void HistorySummary::hold_name(const std::string& name) {
  if (names_held_.size() == kNamesKept && name > *names_held_.rbegin()) {
    more_names_held_ = true;
    return;
  }
  if (!names_held_.insert(name).second || names_held_.size() <= kNamesKept) return;
  names_held_.erase(std::prev(names_held_.end()));
  more_names_held_ = true;
}

void HistorySummary::add_record(const std::string& record, std::uint64_t& bad_dates) {
  ++records_read_;
  const std::string network_name = counted_text(record, hl::kNetworkName, hl::kNetworkNameCapacity);
  if (wanted_network_) {
    if (upper_case(network_name) != *wanted_network_) {
      if (!network_matched_) hold_name(network_name);
      return;
    }
    network_matched_ = true;
  }
  const LocalTime time = read_history_time(record);
  std::string period = kBadDatePeriod;
  if (is_real_date(time.year, time.month, time.day)) {
    const CalendarDate date{time.year, time.month, time.day};
    if ((filter_.since && date < *filter_.since) || (filter_.until && date > *filter_.until)) {
      return;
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

ListingReport HistorySummary::add_file(const std::string& label, ByteSource& source) {
  ListingReport report;
  labels_.push_back(label);
  std::uint64_t bad_dates = 0;
  RecordReader reader(source, hl::kRecordLength);
  for (std::string_view block = reader.next(); !block.empty(); block = reader.next()) {
    for_each_record(block, hl::kRecordLength,
                    [&](const std::string& record) { add_record(record, bad_dates); });
  }
  if (reader.failed()) report.failure = label + ": read error";
  report.damage = history_damage(label, reader.bytes_read());
  if (bad_dates > 0) {
    report.notes.push_back(label + ": " + records_phrase(bad_dates) +
                           (bad_dates == 1 ? " has a date that is not a real date"
                                           : " have dates that are not real dates") +
                           "; summed under \"" + kBadDatePeriod + "\"");
  }
  return report;
}

std::vector<NetworkTraffic> HistorySummary::networks() const {
  std::vector<NetworkTraffic> list;
  for (const auto& [key, network] : networks_) list.push_back(network);
  return list;
}

}  // namespace telvix
