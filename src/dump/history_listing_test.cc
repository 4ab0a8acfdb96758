#include "dump/history_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fake_byte_stream.h"
#include "testing/listing_of.h"
#include "testing/record_bytes.h"

namespace telvix {
namespace {

// A listing of `contents` as a regular file, or as a stream.
Listed listed_history(const std::string& label, const std::string& contents, DumpStyle style,
                      bool csv_header, FakeSource::Kind kind = FakeSource::Kind::kRegular) {
  return listing_of(contents, kind, [&](ByteSource& source, ByteSink& out) {
    return list_history(label, source, style, csv_header, out);
  });
}

class HistoryListingTest : public ::testing::Test {
 protected:
  static std::string history(int year, int month, int day, int hour, int minute, int second,
                             std::string_view network, std::string_view via, std::uint32_t received,
                             std::uint32_t sent) {
    std::string record(102, '\0');
    put_integer(record, 0, static_cast<std::uint64_t>(year), 2);
    put_integer(record, 2, static_cast<std::uint64_t>(month), 2);
    put_integer(record, 4, static_cast<std::uint64_t>(day), 2);
    put_integer(record, 6, static_cast<std::uint64_t>(hour), 2);
    put_integer(record, 8, static_cast<std::uint64_t>(minute), 2);
    put_integer(record, 10, static_cast<std::uint64_t>(second), 2);
    put_counted(record, 20, network);
    put_counted(record, 51, via);
    put_integer(record, 92, received, 4);
    put_integer(record, 96, sent, 4);
    return record;
  }

  static std::string two_records() {
    return history(1995, 3, 14, 21, 4, 37, "HARBOUR", "RELAYNODE", 48213, 1843) +
           history(2026, 12, 1, 7, 15, 2, "FIDOQWK", "HUB42", 39424, 0);
  }
};

TEST_F(HistoryListingTest, HistoryColumnsAreAlignedToTheirWidestCell) {
  const Listed listing = listed_history("OUTBOUND.HIS", two_records(), DumpStyle::kColumns, false);
  EXPECT_EQ(listing.damage, std::nullopt);
  EXPECT_EQ(listing.output,
            "== OUTBOUND.HIS: 2 records of 102 bytes\n"
            "record  date        time      network    via          received  sent\n"
            "     1  1995-03-14  21:04:37  \"HARBOUR\"  \"RELAYNODE\"     48213  1843\n"
            "     2  2026-12-01  07:15:02  \"FIDOQWK\"  \"HUB42\"         39424     0\n");
}

TEST_F(HistoryListingTest, HistoryCsvHasOneRowPerRecord) {
  EXPECT_EQ(listed_history("H", two_records(), DumpStyle::kCsv, true).output,
            "file,record,date,time,network_name,network_name_length,via_name,via_name_length,"
            "received_bytes,sent_bytes,unused_12_19,unused_90_91,unused_100_101\n"
            "H,1,1995-03-14,21:04:37,HARBOUR,7,RELAYNODE,9,48213,1843,0000000000000000,0000,0000\n"
            "H,2,2026-12-01,07:15:02,FIDOQWK,7,HUB42,5,39424,0,0000000000000000,0000,0000\n");
}

TEST_F(HistoryListingTest, HistoryShowsTheBytesTelvixKeepsZeroOnlyWhenSomethingIsThere) {
  std::string records = two_records();
  put_integer(records, 102 + 12, 0xABCD, 2);   // record 2, word at 12
  put_integer(records, 102 + 100, 0x0102, 2);  // record 2, word at 100
  records[100] = '\x01';                       // record 1, a negative count would show below
  put_integer(records, 96, 0xFFFFFFFF, 4);     // record 1 sent bytes: -1
  const Listed listing = listed_history("H", records, DumpStyle::kColumns, false);
  EXPECT_EQ(listing.output,
            "== H: 2 records of 102 bytes\n"
            "record  date        time      network    via          received  sent  unused by "
            "TELVIX: 12-19 90-91 100-101 (hex)\n"
            "     1  1995-03-14  21:04:37  \"HARBOUR\"  \"RELAYNODE\"     48213    -1  00 00 00 00 "
            "00 00 00 00 00 00 01 00\n"
            "     2  2026-12-01  07:15:02  \"FIDOQWK\"  \"HUB42\"         39424     0  CD AB 00 00 "
            "00 00 00 00 00 00 02 01\n");
}

// A damaged history shows its whole records, and the damage says how many
// stray bytes follow them and where they begin.
TEST_F(HistoryListingTest, DamagedHistoryShowsItsWholeRecords) {
  struct Case {
    std::size_t length;
    std::size_t records;  // shown
    const char* damage;   // "" for none
  };
  const Case cases[] = {
      {0, 0, ""},
      {102, 1, ""},
      {204, 2, ""},
      {1, 0, "H: 1 stray byte at offset 0, after 0 whole records; the file is damaged"},
      {101, 0, "H: 101 stray bytes at offset 0, after 0 whole records; the file is damaged"},
      {120, 1, "H: 18 stray bytes at offset 102, after 1 whole record; the file is damaged"},
      {205, 2, "H: 1 stray byte at offset 204, after 2 whole records; the file is damaged"},
  };
  const std::string three = two_records() + two_records().substr(0, 102);
  for (const Case& c : cases) {
    const std::string contents = three.substr(0, c.length);
    const std::string whole = contents.substr(0, c.records * 102);
    for (DumpStyle style : {DumpStyle::kColumns, DumpStyle::kCsv}) {
      const Listed listing = listed_history("H", contents, style, true);
      if (c.damage[0] == '\0') {
        EXPECT_EQ(listing.damage, std::nullopt) << c.length;
      } else {
        EXPECT_EQ(listing.damage, std::string(c.damage));
      }
      if (style == DumpStyle::kCsv) {
        EXPECT_EQ(listing.output, listed_history("H", whole, style, true).output) << c.length;
      }
    }
  }
  EXPECT_EQ(listed_history("H", three.substr(0, 120), DumpStyle::kColumns, false).output,
            "== H: 1 record of 102 bytes, then 18 stray bytes at offset 102\n"
            "record  date        time      network    via          received  sent\n"
            "     1  1995-03-14  21:04:37  \"HARBOUR\"  \"RELAYNODE\"     48213  1843\n");
  EXPECT_EQ(listed_history("H", "", DumpStyle::kColumns, false).output,
            "== H: 0 records of 102 bytes\n");
  EXPECT_EQ(listed_history("H", "", DumpStyle::kCsv, false).output, "");
}

// The table the dry run shows: the columns of telvix-dump, numbered from the
// record given.
TEST_F(HistoryListingTest, HistoryTableNumbersFromTheFirstRecordGiven) {
  EXPECT_EQ(history_table(two_records().substr(102), 7),
            "record  date        time      network    via      received  sent\n"
            "     7  2026-12-01  07:15:02  \"FIDOQWK\"  \"HUB42\"     39424     0\n");
  const std::string columns = listed_history("H", two_records(), DumpStyle::kColumns, false).output;
  EXPECT_EQ(columns.substr(columns.find('\n') + 1), history_table(two_records(), 1));
}

// A regular file is read twice, to align its columns on every record; a file
// cut short or failing in between is told, and its rows up to there stand.
TEST_F(HistoryListingTest, AFileIsReadTwiceForItsColumns) {
  const std::string records = two_records() + two_records();
  FakeSource source(records);
  FakeSink out;
  const ListingReport report = list_history("H", source, DumpStyle::kColumns, false, out);
  EXPECT_EQ(source.rewinds(), 1);
  EXPECT_EQ(report.failure, std::nullopt);
  EXPECT_EQ(out.bytes().rfind("== H: 4 records of 102 bytes\n", 0), 0u);

  FakeSource cut(records);
  cut.cut_at_rewind(3 * 102 + 5);
  FakeSink cut_out;
  const ListingReport cut_report = list_history("H", cut, DumpStyle::kColumns, false, cut_out);
  EXPECT_EQ(cut_report.failure, "H: cut short while it was read");
  EXPECT_EQ(cut_out.bytes(), out.bytes().substr(0, out.bytes().rfind("     4  ")));

  for (std::size_t fail_at : {50u, 300u}) {
    FakeSource failing(records);
    failing.set_chunk(102);
    failing.fail_at(fail_at);
    FakeSink failing_out;
    EXPECT_EQ(list_history("H", failing, DumpStyle::kColumns, false, failing_out).failure,
              "H: read error")
        << fail_at;
    EXPECT_EQ(failing_out.bytes(), "") << fail_at;  // the first reading never ended
  }
}

// A stream up to the records held for aligning is shown as the file of the
// same bytes, however its reads are cut.
TEST_F(HistoryListingTest, AShortStreamIsShownAsTheFileOfItsBytes) {
  std::string records;
  for (int i = 0; i < 300; ++i) records += two_records();
  records += "stray";
  for (DumpStyle style : {DumpStyle::kColumns, DumpStyle::kCsv}) {
    const Listed file = listed_history("H", records, style, true);
    FakeSource stream(records, FakeSource::Kind::kStream);
    stream.set_chunk(1000);
    FakeSink out;
    const ListingReport report = list_history("H", stream, style, true, out);
    EXPECT_EQ(out.bytes(), file.output);
    EXPECT_EQ(report.damage, file.damage);
    EXPECT_EQ(report.damage,
              "H: 5 stray bytes at offset 61200, after 600 whole records; the file is damaged");
  }
}

// A longer stream is shown as it comes: its columns as wide as the records
// held need, a wider cell later widening its own line only, and the column
// of the bytes TELVIX writes as zeros shown, for a later record may hold
// something there.
TEST_F(HistoryListingTest, ALongStreamIsShownAsItComes) {
  const std::string plain = history(2026, 1, 2, 3, 4, 5, "HARBOUR", "HUB", 1, 2);
  std::string records;
  for (int i = 0; i < 20000; ++i) records += plain;
  std::string odd = history(2026, 1, 2, 3, 4, 5, "A LONGER NAME", "HUB", 1, 2);
  put_integer(odd, 90, 0xBEEF, 2);
  records += odd + plain;
  FakeSource stream(records, FakeSource::Kind::kStream);
  FakeSink out;
  const ListingReport report = list_history("-", stream, DumpStyle::kColumns, false, out);
  EXPECT_EQ(report.damage, std::nullopt);
  const std::string& text = out.bytes();
  const std::string zeros = "00 00 00 00 00 00 00 00 00 00 00 00";
  EXPECT_EQ(text.substr(0, text.find("\n     2  ") + 1),
            "== -: more than 8192 records of 102 bytes, shown as they are read\n"
            "record  date        time      network    via    received  sent  unused by TELVIX: "
            "12-19 90-91 100-101 (hex)\n"
            "     1  2026-01-02  03:04:05  \"HARBOUR\"  \"HUB\"         1     2  " +
                zeros + "\n");
  EXPECT_NE(text.find("\n 20001  2026-01-02  03:04:05  \"A LONGER NAME\"  \"HUB\"         1     2  "
                      "00 00 00 00 00 00 00 00 EF BE 00 00\n 20002  2026-01-02  03:04:05  "
                      "\"HARBOUR\"  \"HUB\"         1     2  " +
                      zeros + "\n"),
            std::string::npos);
  EXPECT_EQ(text.back(), '\n');
}

// An endless stream is listed as it is read: when the output stops taking
// bytes, not much more has been read than what it took stands for (a record
// of 102 bytes is a line of some 90).
TEST_F(HistoryListingTest, AnEndlessStreamIsReadAsTheOutputTakesIt) {
  constexpr std::size_t kRoom = 4 << 20;
  for (DumpStyle style : {DumpStyle::kColumns, DumpStyle::kCsv}) {
    EndlessSource endless(std::string(102, '\0'), 16 * kRoom);
    FakeSink out;
    out.set_room(kRoom);
    EXPECT_FALSE(list_history("-", endless, style, true, out).written);
    EXPECT_GT(out.bytes().size(), kRoom - (1 << 20));
    EXPECT_LT(endless.given(), 2 * kRoom);
    EXPECT_GT(out.flushes(), 10);  // block by block, not at the end
  }
}

}  // namespace
}  // namespace telvix
