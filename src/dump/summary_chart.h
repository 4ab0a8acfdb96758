// The chart of the summary: for each network one bar per period, its
// received and its sent part, to scale within the network.
#pragma once

#include <string>
#include <vector>

#include "dump/history_summary.h"
#include "platform/process.h"

namespace telvix {

// The bars of the chart: one character for received bytes, one for sent.
struct ChartGlyphs {
  std::string received;
  std::string sent;
};
inline const ChartGlyphs kAsciiGlyphs{"#", "+"};
inline const ChartGlyphs kBlockGlyphs{"\u2588", "\u2592"};

// Block characters where standard output is a terminal that can be drawn on
// and the locale (LC_ALL, else LC_CTYPE, else LANG, the first that is set and
// not empty) is UTF-8; ASCII everywhere else.
ChartGlyphs chart_glyphs_for(bool drawable_terminal, const Environment& environment);

// The chart's heading, then per network its title line and a line per
// period: the period, the bar, the received and the sent figure. Every line
// fits 80 columns. Nothing for no networks.
std::string summary_chart(const std::vector<NetworkTraffic>& networks, SummaryPeriod period,
                          const ChartGlyphs& glyphs);

// "NETWORK" via "VIA", each name as the listings show it.
std::string network_title(const NetworkTraffic& network);

}  // namespace telvix
