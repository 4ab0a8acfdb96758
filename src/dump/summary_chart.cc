#include "dump/summary_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/environment_value.h"
#include "common/text.h"
#include "dump/byte_units.h"
#include "dump/dump_text.h"

namespace telvix {
namespace {

// The widest chart line: one column short of 80, so that a terminal that
// wraps at the 80th column does not add an empty line.
constexpr std::size_t kChartWidth = 79;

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

ChartGlyphs chart_glyphs_for(bool drawable_terminal, const Environment& environment) {
  if (!drawable_terminal) return kAsciiGlyphs;
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::int16_t failure = 0;
    locale = environment_value_or_failure(environment, name, &failure);
    if (!locale.empty()) break;
  }
  // "en_US.UTF-8", "C.utf8": the code set after the dot, in any letter case,
  // with or without the dash.
  const std::size_t dot = locale.find('.');
  std::string code_set = upper_case(dot == std::string::npos ? "" : locale.substr(dot + 1));
  code_set = code_set.substr(0, code_set.find('@'));
  return code_set == "UTF-8" || code_set == "UTF8" ? kBlockGlyphs : kAsciiGlyphs;
}

std::string network_title(const NetworkTraffic& network) {
  return quoted_text(network.network_name) + " via " + quoted_text(network.via_name);
}

std::string summary_chart(const std::vector<NetworkTraffic>& networks, SummaryPeriod period,
                          const ChartGlyphs& glyphs) {
  if (networks.empty()) return "";
  // The period, the bar, then the received and the sent figure, each column
  // as wide as its widest cell.
  std::size_t period_width = 0, received_width = 0, sent_width = 0;
  for (const NetworkTraffic& network : networks) {
    for (const auto& [name, sums] : network.periods) {
      period_width = std::max(period_width, name.size());
      received_width = std::max(received_width, human_bytes(sums.received).size());
      sent_width = std::max(sent_width, human_bytes(sums.sent).size());
    }
  }
  const std::size_t bar_width =
      kChartWidth - period_width - 2 - 2 - received_width - 3 - sent_width;
  std::string text =
      fitted("== bytes per " + std::string(summary_period_word(period)) + " (" + glyphs.received +
             " received, " + glyphs.sent + " sent), to scale within each network") +
      "\n";
  for (const NetworkTraffic& network : networks) {
    std::uint64_t largest = 0;
    for (const auto& [name, sums] : network.periods) {
      largest = std::max(largest, drawn(sums.received) + drawn(sums.sent));
    }
    text += fitted(network_title(network)) + "\n";
    for (const auto& [name, sums] : network.periods) {
      text += pad_right(name, period_width) + "  " + chart_bar(sums, largest, bar_width, glyphs) +
              "  " + pad_left(human_bytes(sums.received), received_width) + " + " +
              pad_left(human_bytes(sums.sent), sent_width) + "\n";
    }
  }
  return text;
}

}  // namespace telvix
