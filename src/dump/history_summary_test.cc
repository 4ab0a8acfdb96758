#include "dump/history_summary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dump/summary_report.h"
#include "mailerstats/records.h"
#include "testing/fake_byte_stream.h"

namespace telvix {
namespace {

// One packed history record; the date fields may hold any word.
std::string record(LocalTime time, const std::string& network, const std::string& via,
                   std::int32_t received, std::int32_t sent) {
  HistoryFields fields;
  fields.time = time;
  fields.network_name = network;
  fields.via_name = via;
  fields.received_bytes = received;
  fields.sent_bytes = sent;
  return pack_history_record(fields);
}

std::string harbour(int year, int month, int day, std::int32_t received, std::int32_t sent) {
  return record({year, month, day, 12, 0, 0}, "HARBOUR", "RELAYNODE", received, sent);
}

std::string fidoqwk(int year, int month, int day, std::int32_t received, std::int32_t sent) {
  return record({year, month, day, 8, 30, 0}, "FIDOQWK", "HUB42", received, sent);
}

// Sums `bytes` as the file `label`.
ListingReport add(HistorySummary& summary, const std::string& label, const std::string& bytes) {
  FakeSource source(bytes);
  return summary.add_file(label, source);
}

// The CSV rows of a summary, without the header line.
std::string csv_rows(const HistorySummary& summary) {
  const std::string csv = summary_csv(summary);
  return csv.substr(csv.find('\n') + 1);
}

// Display columns of a line: UTF-8 continuation bytes take none.
std::size_t columns_of(const std::string& line) {
  std::size_t count = 0;
  for (char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

const std::string kHistory = harbour(2026, 1, 5, 51200, 2048) + fidoqwk(2026, 1, 9, 39424, 0) +
                             harbour(2026, 1, 31, 1000, 24) + harbour(2026, 3, 1, 102400, 0) +
                             fidoqwk(2025, 12, 31, 0, 512);

std::string chart(const ChartGlyphs& glyphs);

TEST(HistorySummaryTest, ColumnsShowATablePerNetworkTheTotalsAndTheChart) {
  HistorySummary summary({});
  const ListingReport listing = add(summary, "OUTBOUND.HIS", kHistory);
  EXPECT_TRUE(listing.notes.empty());
  EXPECT_EQ(listing.damage, std::nullopt);
  EXPECT_EQ(summary_columns(summary, kAsciiGlyphs),
            "== summary by month of OUTBOUND.HIS: 5 of 5 records\n"
            "\n"
            "== \"FIDOQWK\" via \"HUB42\"\n"
            "period   calls  received  sent\n"
            "2025-12      1         0   512\n"
            "2026-01      1     39424     0\n"
            "total        2     39424   512\n"
            "\n"
            "== \"HARBOUR\" via \"RELAYNODE\"\n"
            "period   calls  received  sent\n"
            "2026-01      2     52200  2072\n"
            "2026-03      1    102400     0\n"
            "total        3    154600  2072\n"
            "\n"
            "== all networks\n"
            "period   calls  received  sent\n"
            "total        5    194024  2584\n"
            "\n" +
                chart(kAsciiGlyphs));
}

// The chart of kHistory: the bars are 49 columns wide, 79 less the period
// and the widest figures ("100.0 KiB", "2.0 KiB").
std::string chart(const ChartGlyphs& glyphs) {
  const auto bar = [](const std::string& glyph, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += glyph;
    return text;
  };
  const std::string& r = glyphs.received;
  const std::string& s = glyphs.sent;
  return "== bytes per month (" + r + " received, " + s +
         " sent), to scale within each network\n"
         "\"FIDOQWK\" via \"HUB42\"\n"
         // 512 of 39424 bytes: less than one column, drawn as one.
         "2025-12  " +
         s + std::string(48, ' ') + "        0 B +   512 B\n" + "2026-01  " + bar(r, 49) +
         "   38.5 KiB +     0 B\n"
         "\"HARBOUR\" via \"RELAYNODE\"\n"
         // 54272 of 102400 bytes: 26 columns in all, 52200 of them 25.
         "2026-01  " +
         bar(r, 25) + s + std::string(23, ' ') + "   51.0 KiB + 2.0 KiB\n" + "2026-03  " +
         bar(r, 49) + "  100.0 KiB +     0 B\n";
}

TEST(HistorySummaryTest, BlockCharactersDrawTheSameChart) {
  HistorySummary summary({});
  add(summary, "H", kHistory);
  const std::string blocks = summary_columns(summary, kBlockGlyphs);
  EXPECT_EQ(blocks.substr(blocks.find("== bytes per")), chart(kBlockGlyphs));
  EXPECT_EQ(blocks.substr(0, blocks.find("== bytes per")),
            summary_columns(summary, kAsciiGlyphs).substr(0, blocks.find("== bytes per")));
  for (const std::string& line : lines_of(blocks)) EXPECT_LE(columns_of(line), 80u) << line;
}

TEST(HistorySummaryTest, PeriodsAreDaysMonthsOrYears) {
  EXPECT_EQ(summary_period_of_word("month"), SummaryPeriod::kMonth);
  EXPECT_EQ(summary_period_of_word("Month"), std::nullopt);
  EXPECT_EQ(summary_period_of_word("week"), std::nullopt);

  struct Case {
    SummaryPeriod period;
    const char* rows;
  };
  const Case cases[] = {
      {SummaryPeriod::kDay,
       "FIDOQWK,HUB42,2025-12-31,1,0,512\n"
       "FIDOQWK,HUB42,2026-01-09,1,39424,0\n"
       "HARBOUR,RELAYNODE,2026-01-05,1,51200,2048\n"
       "HARBOUR,RELAYNODE,2026-01-31,1,1000,24\n"
       "HARBOUR,RELAYNODE,2026-03-01,1,102400,0\n"},
      {SummaryPeriod::kMonth,
       "FIDOQWK,HUB42,2025-12,1,0,512\n"
       "FIDOQWK,HUB42,2026-01,1,39424,0\n"
       "HARBOUR,RELAYNODE,2026-01,2,52200,2072\n"
       "HARBOUR,RELAYNODE,2026-03,1,102400,0\n"},
      {SummaryPeriod::kYear,
       "FIDOQWK,HUB42,2025,1,0,512\n"
       "FIDOQWK,HUB42,2026,1,39424,0\n"
       "HARBOUR,RELAYNODE,2026,3,154600,2072\n"},
  };
  for (const Case& c : cases) {
    HistorySummary summary({c.period, std::nullopt, std::nullopt, std::nullopt});
    add(summary, "H", kHistory);
    EXPECT_EQ(summary_csv(summary), std::string("network_name,via_name,period,calls,received_bytes,"
                                                "sent_bytes\n") +
                                        c.rows);
  }
}

// Several files are one history; sums past 32 bits stay exact.
TEST(HistorySummaryTest, FilesAreSummedTogetherIn64Bits) {
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
  HistorySummary summary({SummaryPeriod::kYear, std::nullopt, std::nullopt, std::nullopt});
  std::string big;
  for (int i = 0; i < 3; ++i) big += harbour(1999, 1 + i, 1, kMost, kLeast);
  add(summary, "A", big);
  add(summary, "B", harbour(1999, 12, 31, kMost, -1) + harbour(2000, 1, 1, 5, 6));
  EXPECT_EQ(csv_rows(summary),
            "HARBOUR,RELAYNODE,1999,4,8589934588,-6442450945\n"
            "HARBOUR,RELAYNODE,2000,1,5,6\n");
  const std::string columns = summary_columns(summary, kAsciiGlyphs);
  EXPECT_NE(columns.find("== summary by year of A, B: 5 of 5 records\n"), std::string::npos);
  EXPECT_NE(columns.find("total       5  8589934593  -6442450939\n"), std::string::npos) << columns;
  // A negative sum draws no bar; a part that is not zero draws at least one
  // column.
  EXPECT_NE(columns.find("1999  " + std::string(53, '#') + "  8.0 GiB + -6.0 GiB\n"),
            std::string::npos)
      << columns;
  EXPECT_NE(columns.find("2000  #+" + std::string(51, ' ') + "      5 B +      6 B\n"),
            std::string::npos)
      << columns;
}

TEST(HistorySummaryTest, FiltersTakeANetworkAndDatesBothEndsIncluded) {
  struct Case {
    const char* network;  // nullptr: every network
    const char* since;
    const char* until;
    const char* rows;
  };
  const Case cases[] = {
      {"harbour", nullptr, nullptr,
       "HARBOUR,RELAYNODE,2026-01,2,52200,2072\nHARBOUR,RELAYNODE,2026-03,1,102400,0\n"},
      {"HarBour", nullptr, nullptr,
       "HARBOUR,RELAYNODE,2026-01,2,52200,2072\nHARBOUR,RELAYNODE,2026-03,1,102400,0\n"},
      {"HARBOUR ", nullptr, nullptr, ""},
      {"HARB", nullptr, nullptr, ""},
      {"RELAYNODE", nullptr, nullptr, ""},
      {nullptr, "2026-01-09", "2026-01-31",
       "FIDOQWK,HUB42,2026-01,1,39424,0\nHARBOUR,RELAYNODE,2026-01,1,1000,24\n"},
      {nullptr, "2026-01-10", "2026-01-30", ""},
      {nullptr, "2026-02-01", nullptr, "HARBOUR,RELAYNODE,2026-03,1,102400,0\n"},
      {nullptr, nullptr, "2025-12-31", "FIDOQWK,HUB42,2025-12,1,0,512\n"},
      {"fidoqwk", "2026-01-01", nullptr, "FIDOQWK,HUB42,2026-01,1,39424,0\n"},
  };
  for (const Case& c : cases) {
    SummaryFilter filter;
    if (c.network) filter.network = c.network;
    if (c.since) filter.since = parse_calendar_date(c.since);
    if (c.until) filter.until = parse_calendar_date(c.until);
    HistorySummary summary(filter);
    add(summary, "H", kHistory);
    EXPECT_EQ(csv_rows(summary), c.rows)
        << (c.network ? c.network : "-") << " " << (c.since ? c.since : "-") << " "
        << (c.until ? c.until : "-");
  }
  // Only a..z fold: a name with another letter matches only itself.
  HistorySummary accented({SummaryPeriod::kYear, "\xE9TOILE", std::nullopt, std::nullopt});
  add(accented, "H",
      record({2026, 1, 1, 0, 0, 0}, "\xC9TOILE", "V", 1, 1) +
          record({2026, 1, 1, 0, 0, 0}, "\xE9toile", "V", 2, 2));
  EXPECT_EQ(csv_rows(accented), "\\xE9toile,V,2026,1,2,2\n");

  SummaryFilter filtered;
  filtered.network = "harbour";
  filtered.since = parse_calendar_date("2026-01-01");
  filtered.until = parse_calendar_date("2026-02-28");
  HistorySummary summary(filtered);
  add(summary, "H", kHistory);
  EXPECT_EQ(lines_of(summary_columns(summary, kAsciiGlyphs))[0],
            "== summary by month of H: 2 of 5 records; network \"harbour\"; since 2026-01-01; "
            "until 2026-02-28");
}

// A record whose date is no real date has a row of its own, whatever the
// date filters, and a note; the network filter still holds.
TEST(HistorySummaryTest, BadDatesAreSummedInARowOfTheirOwn) {
  const std::string bad = harbour(2026, 2, 29, 10, 1) + harbour(2026, 13, 1, 20, 2) +
                          harbour(0, 1, 1, 40, 4) + fidoqwk(2026, 4, 31, 80, 8) +
                          harbour(2024, 2, 29, 160, 16);
  SummaryFilter filter;
  filter.network = "HARBOUR";
  filter.since = parse_calendar_date("2030-01-01");
  HistorySummary summary(filter);
  const ListingReport listing = add(summary, "H", bad);
  ASSERT_EQ(listing.notes.size(), 1u);
  EXPECT_EQ(listing.notes[0],
            "H: 3 records have dates that are not real dates; summed under \"bad date\"");
  EXPECT_EQ(csv_rows(summary), "HARBOUR,RELAYNODE,bad date,3,70,7\n");
  const std::string columns = summary_columns(summary, kAsciiGlyphs);
  EXPECT_NE(columns.find("bad date      3        70     7\n"), std::string::npos) << columns;
  // 70 and 7 of 77 bytes in 57 columns.
  EXPECT_NE(columns.find("bad date  " + std::string(52, '#') + "+++++  70 B + 7 B\n"),
            std::string::npos)
      << columns;

  // After the real dates, in every period.
  HistorySummary by_day({SummaryPeriod::kDay, std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(add(by_day, "H", harbour(2026, 4, 31, 1, 1)).notes,
            std::vector<std::string>{
                "H: 1 record has a date that is not a real date; summed under \"bad date\""});
  add(by_day, "H", harbour(9999, 12, 31, 2, 2));
  EXPECT_EQ(csv_rows(by_day),
            "HARBOUR,RELAYNODE,9999-12-31,1,2,2\nHARBOUR,RELAYNODE,bad date,1,1,1\n");
}

TEST(HistorySummaryTest, ADamagedFileIsSummedOverItsWholeRecords) {
  HistorySummary summary({});
  const ListingReport listing =
      add(summary, "H", kHistory + harbour(2026, 3, 2, 7, 7).substr(0, 50));
  EXPECT_EQ(listing.damage,
            "H: 50 stray bytes at offset 510, after 5 whole records; the file is damaged");
  HistorySummary whole({});
  add(whole, "H", kHistory);
  EXPECT_EQ(summary_csv(summary), summary_csv(whole));
  EXPECT_EQ(summary_columns(summary, kAsciiGlyphs), summary_columns(whole, kAsciiGlyphs));

  HistorySummary nothing({});
  EXPECT_NE(add(nothing, "E", std::string(101, '\x7F')).damage, std::nullopt);
  EXPECT_EQ(summary_csv(nothing), "network_name,via_name,period,calls,received_bytes,sent_bytes\n");
  EXPECT_EQ(summary_columns(nothing, kAsciiGlyphs),
            "== summary by month of E: 0 of 0 records\n"
            "\n"
            "== all networks\n"
            "period  calls  received  sent\n"
            "total       0         0     0\n");
}

// Names of every byte and the largest figures still leave chart lines of at
// most 80 columns, in both glyph sets.
TEST(HistorySummaryTest, ChartLinesFit80Columns) {
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
  std::string history =
      record({2026, 1, 1, 0, 0, 0}, std::string(30, '\x01'), std::string(38, '"'), kMost, kMost);
  for (int day = 1; day <= 28; ++day) history += harbour(2026, 2, day, kMost, 1);
  history += harbour(2026, 3, 1, 1, 0) + harbour(2026, 3, 2, 0, 0) + harbour(2026, 3, 3, -5, 0);
  for (SummaryPeriod period : {SummaryPeriod::kDay, SummaryPeriod::kMonth}) {
    HistorySummary summary({period, std::nullopt, std::nullopt, std::nullopt});
    for (int copies = 0; copies < 3; ++copies) add(summary, "H", history);
    for (const ChartGlyphs& glyphs : {kAsciiGlyphs, kBlockGlyphs}) {
      const std::string columns = summary_columns(summary, glyphs);
      const std::string chart = columns.substr(columns.find("\n== bytes per") + 1);
      for (const std::string& line : lines_of(chart)) {
        EXPECT_LE(columns_of(line), 80u) << line;
        EXPECT_NE(line.back(), ' ') << line;
      }
    }
  }
  HistorySummary by_month({});
  add(by_month, "H", history);
  const std::string columns = summary_columns(by_month, kAsciiGlyphs);
  // A name too long for the chart is cut to 79 columns, and marked so.
  std::string cut = "\"";
  for (int i = 0; i < 18; ++i) cut += "\\x01";
  cut += "\\x0...\n";
  EXPECT_NE(columns.find("\n" + cut), std::string::npos) << columns;
  // The largest month is the full bar of 50 columns; nothing is drawn for less
  // than no bytes.
  EXPECT_NE(columns.find("2026-02  " + std::string(49, '#') + "+  56.0 GiB +    28 B\n"),
            std::string::npos)
      << columns;
  EXPECT_NE(columns.find("2026-03  " + std::string(50, ' ') + "      -4 B +     0 B\n"),
            std::string::npos)
      << columns;
}

// --network with a name no record holds is told, with the names the records
// do hold (the first ten in byte order); a name that matches is not, even
// when the dates leave out all its records.
TEST(HistorySummaryTest, ANetworkNoRecordNamesIsToldWithTheNetworksHeld) {
  std::string many;
  for (int i = 11; i >= 0; --i) {
    many += record({2026, 1, 1, 0, 0, 0}, "N" + std::to_string(10 + i), "V", 1, 1);
  }
  struct Case {
    std::string network;
    std::optional<CalendarDate> since;
    std::string history;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"NOSUCH", std::nullopt, kHistory,
       "no record names the network \"NOSUCH\"; the files hold \"FIDOQWK\" and \"HARBOUR\""},
      {"harb\x01", std::nullopt, kHistory,
       "no record names the network \"harb\\x01\"; the files hold \"FIDOQWK\" and "
       "\"HARBOUR\""},
      {"harbour", std::nullopt, kHistory, std::nullopt},
      {"harbour", CalendarDate{2030, 1, 1}, kHistory, std::nullopt},
      {"NOSUCH", std::nullopt, "",
       "no record names the network \"NOSUCH\"; the files hold no record"},
      {"NOSUCH", std::nullopt, many,
       "no record names the network \"NOSUCH\"; the files hold \"N10\", \"N11\", \"N12\", "
       "\"N13\", \"N14\", \"N15\", \"N16\", \"N17\", \"N18\", \"N19\" and others"},
  };
  for (const Case& c : cases) {
    SummaryFilter filter;
    filter.network = c.network;
    filter.since = c.since;
    HistorySummary summary(filter);
    add(summary, "H", c.history);
    EXPECT_EQ(unmatched_network_note(summary), c.note) << c.network;
  }
  HistorySummary unfiltered({});
  add(unfiltered, "H", kHistory);
  EXPECT_EQ(unmatched_network_note(unfiltered), std::nullopt);
}

// However long a file, the sums hold one entry per network and period.
TEST(HistorySummaryTest, ALongStreamIsSummedInOneEntryPerNetworkAndPeriod) {
  EndlessSource endless(harbour(2026, 1, 5, 3, 1), 102 * 200000);
  HistorySummary summary({});
  const ListingReport report = summary.add_file("-", endless);
  EXPECT_EQ(report.failure, "-: read error");  // where the endless stream gives out
  EXPECT_GT(summary.records_summed(), 190000u);
  const std::vector<NetworkTraffic> networks = summary.networks();
  ASSERT_EQ(networks.size(), 1u);
  EXPECT_EQ(networks[0].periods.size(), 1u);
  EXPECT_EQ(networks[0].total.calls, summary.records_summed());
  EXPECT_EQ(networks[0].total.received, 3 * static_cast<std::int64_t>(summary.records_summed()));
}

}  // namespace
}  // namespace telvix
