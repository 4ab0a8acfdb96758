#include "dump/dump_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telvix {
namespace {

// Records are built here from the mailer's layout written out by offset, so
// that a wrong offset in the program shows up as a wrong value.
class DumpFormatTest : public ::testing::Test {
 protected:
  static void put(std::string& record, std::size_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
      record[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }
  static void put_name(std::string& record, std::size_t offset, std::string_view name) {
    record[offset] = static_cast<char>(name.size());
    record.replace(offset + 1, name.size(), name);
  }

  // Record 1 with every byte that TELVIX does not know set to its own offset.
  static std::string last_call() {
    std::string record(224, '\0');
    for (std::size_t i = 0; i < 224; ++i) record[i] = static_cast<char>(i);
    record.replace(84, 156 - 84, std::string(156 - 84, '\0'));
    put_name(record, 84, "HARBOUR");
    put_name(record, 115, "RELAYNODE");
    put(record, 156, 3, 2);
    put(record, 158, 1, 2);
    put(record, 160, 4, 2);
    put(record, 162, 1, 2);
    put(record, 198, 6, 2);
    put(record, 202, 0xFFFF, 2);
    put(record, 204, 0x8000, 2);
    put(record, 206, 41, 2);
    put(record, 216, 198213, 4);
    put(record, 220, 0xFFFFFFFB, 4);  // -5
    return record;
  }

  static std::string history(int year, int month, int day, int hour, int minute, int second,
                             std::string_view network, std::string_view via, std::uint32_t received,
                             std::uint32_t sent) {
    std::string record(102, '\0');
    put(record, 0, static_cast<std::uint64_t>(year), 2);
    put(record, 2, static_cast<std::uint64_t>(month), 2);
    put(record, 4, static_cast<std::uint64_t>(day), 2);
    put(record, 6, static_cast<std::uint64_t>(hour), 2);
    put(record, 8, static_cast<std::uint64_t>(minute), 2);
    put(record, 10, static_cast<std::uint64_t>(second), 2);
    put_name(record, 20, network);
    put_name(record, 51, via);
    put(record, 92, received, 4);
    put(record, 96, sent, 4);
    return record;
  }

  static std::string two_records() {
    return history(1995, 3, 14, 21, 4, 37, "HARBOUR", "RELAYNODE", 48213, 1843) +
           history(2026, 12, 1, 7, 15, 2, "FIDOQWK", "HUB42", 39424, 0);
  }
};

TEST_F(DumpFormatTest, LastCallColumnsShowEveryFieldAndTheOtherBytesInHex) {
  const DumpListing listing = dump_last_call("LASTCALL.1", last_call(), DumpStyle::kColumns, false);
  EXPECT_EQ(listing.damage, std::nullopt);
  EXPECT_TRUE(listing.notes.empty());
  EXPECT_EQ(listing.output,
            "== LASTCALL.1: record 1 of 224 bytes\n"
            "offset  field                value\n"
            "    84  network name         \"HARBOUR\"\n"
            "   115  via name             \"RELAYNODE\"\n"
            "   156  cleared words        3 1 4 1\n"
            "   198  first call counter   6\n"
            "   202  received counter     65535\n"
            "   204  sent counter         32768\n"
            "   206  second call counter  41\n"
            "   216  received byte total  198213\n"
            "   220  sent byte total      -5\n"
            "offset  unused by TELVIX, written back as read (hex)\n"
            "     0  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\n"
            "    16  10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F\n"
            "    32  20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F\n"
            "    48  30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F\n"
            "    64  40 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F\n"
            "    80  50 51 52 53\n"
            "   164  A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1 B2 B3\n"
            "   180  B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0 C1 C2 C3\n"
            "   196  C4 C5\n"
            "   200  C8 C9\n"
            "   208  D0 D1 D2 D3 D4 D5 D6 D7\n");
}

TEST_F(DumpFormatTest, LastCallCsvIsOneHeaderAndOneRow) {
  const std::string other_0_83 = [] {
    std::string hex;
    for (int i = 0; i < 84; ++i) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      hex += kDigits[i >> 4];
      hex += kDigits[i & 0xF];
    }
    return hex;
  }();
  const std::string expected =
      "file,network_name,network_name_length,via_name,via_name_length,word_156,word_158,"
      "word_160,word_162,first_call_counter,received_counter,sent_counter,second_call_counter,"
      "received_total,sent_total,unused_0_83,unused_164_197,unused_200_201,unused_208_215\n"
      "LASTCALL.1,HARBOUR,7,RELAYNODE,9,3,1,4,1,6,65535,32768,41,198213,-5," +
      other_0_83 +
      ",A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4B5B6B7B8B9BABBBCBDBEBFC0C1C2C3C4C5,C8C9,"
      "D0D1D2D3D4D5D6D7\n";
  EXPECT_EQ(dump_last_call("LASTCALL.1", last_call(), DumpStyle::kCsv, true).output, expected);

  // Without the header only the row is left.
  const std::string row = expected.substr(expected.find('\n') + 1);
  EXPECT_EQ(dump_last_call("LASTCALL.1", last_call(), DumpStyle::kCsv, false).output, row);
}

// The brief listing: the names, counters and totals, none of the mailer's own
// bytes (nor the four words TELVIX clears); the brief CSV drops the columns of
// the mailer's bytes only.
TEST_F(DumpFormatTest, BriefLastCallLeavesOutTheMailersBytes) {
  EXPECT_EQ(
      dump_last_call("LASTCALL.1", last_call(), DumpStyle::kColumns, false, LastCallDetail::kBrief)
          .output,
      "== LASTCALL.1: record 1 of 224 bytes\n"
      "offset  field                value\n"
      "    84  network name         \"HARBOUR\"\n"
      "   115  via name             \"RELAYNODE\"\n"
      "   198  first call counter   6\n"
      "   202  received counter     65535\n"
      "   204  sent counter         32768\n"
      "   206  second call counter  41\n"
      "   216  received byte total  198213\n"
      "   220  sent byte total      -5\n");
  EXPECT_EQ(
      dump_last_call("LASTCALL.1", last_call(), DumpStyle::kCsv, true, LastCallDetail::kBrief)
          .output,
      "file,network_name,network_name_length,via_name,via_name_length,word_156,word_158,"
      "word_160,word_162,first_call_counter,received_counter,sent_counter,second_call_counter,"
      "received_total,sent_total\n"
      "LASTCALL.1,HARBOUR,7,RELAYNODE,9,3,1,4,1,6,65535,32768,41,198213,-5\n");
  // A short file gets its note in brief too.
  EXPECT_EQ(dump_last_call("L", "", DumpStyle::kCsv, false, LastCallDetail::kBrief).notes.size(),
            1u);
}

TEST_F(DumpFormatTest, LastCallOfAnotherLengthIsShownAsTheMailerReadsItWithANote) {
  struct Case {
    std::size_t length;
    const char* note;  // "" for none
  };
  const Case cases[] = {
      {0,
       "L: 0 bytes, shorter than record 1 (224 bytes); the missing 224 bytes are shown as zeros, "
       "as the mailer and TELVIX read them"},
      {100,
       "L: 100 bytes, shorter than record 1 (224 bytes); the missing 124 bytes are shown as zeros, "
       "as the mailer and TELVIX read them"},
      {223,
       "L: 223 bytes, shorter than record 1 (224 bytes); the missing 1 byte is shown as zeros, "
       "as the mailer and TELVIX read them"},
      {224, ""},
      {300, "L: 300 bytes; only record 1 (bytes 0-223) is shown"},
      {448, "L: 448 bytes; only record 1 (bytes 0-223) is shown"},
  };
  std::string full = last_call();
  for (const Case& c : cases) {
    std::string contents = full;
    contents.resize(c.length, '\x77');  // bytes behind record 1 must not show
    const DumpListing listing = dump_last_call("L", contents, DumpStyle::kCsv, false);
    EXPECT_EQ(listing.damage, std::nullopt) << c.length;
    if (c.note[0] == '\0') {
      EXPECT_TRUE(listing.notes.empty()) << c.length;
    } else {
      ASSERT_EQ(listing.notes.size(), 1u) << c.length;
      EXPECT_EQ(listing.notes[0], c.note);
    }
    std::string padded = contents.substr(0, 224);
    padded.resize(224, '\0');
    EXPECT_EQ(listing.output, dump_last_call("L", padded, DumpStyle::kCsv, false).output)
        << c.length;
  }
  // An empty file reads as a record of zeros.
  EXPECT_EQ(dump_last_call("L", "", DumpStyle::kCsv, false).output.substr(0, 30),
            "L,,0,,0,0,0,0,0,0,0,0,0,0,0,00");
}

TEST_F(DumpFormatTest, NamesShowEveryByteUnambiguouslyAndFlagABadLengthByte) {
  std::string record = last_call();
  put_name(record, 84, std::string("A\0B\"C\\D,\xE9 ", 10));
  // A length byte beyond the 40 bytes of the via field: only the field shows.
  record[115] = static_cast<char>(200);
  record.replace(116, 40, std::string(40, 'V'));

  const DumpListing columns = dump_last_call("L", record, DumpStyle::kColumns, false);
  EXPECT_NE(columns.output.find("    84  network name         \"A\\x00B\\x22C\\\\D,\\xE9 \"\n"),
            std::string::npos)
      << columns.output;
  EXPECT_NE(columns.output.find("   115  via name             \"" + std::string(40, 'V') +
                                "\"  (length byte 200, field holds 40)\n"),
            std::string::npos)
      << columns.output;

  // In CSV the double quote is CSV's own: the field is quoted and the quote
  // doubled; every other byte stands as in the columns.
  const std::string csv = dump_last_call("L", record, DumpStyle::kCsv, false).output;
  EXPECT_EQ(csv.rfind("L,\"A\\x00B\"\"C\\\\D,\\xE9 \",10," + std::string(40, 'V') + ",200,", 0), 0u)
      << csv;
}

TEST_F(DumpFormatTest, HistoryColumnsAreAlignedToTheirWidestCell) {
  const DumpListing listing =
      dump_history("OUTBOUND.HIS", two_records(), DumpStyle::kColumns, false);
  EXPECT_EQ(listing.damage, std::nullopt);
  EXPECT_EQ(listing.output,
            "== OUTBOUND.HIS: 2 records of 102 bytes\n"
            "record  date        time      network    via          received  sent\n"
            "     1  1995-03-14  21:04:37  \"HARBOUR\"  \"RELAYNODE\"     48213  1843\n"
            "     2  2026-12-01  07:15:02  \"FIDOQWK\"  \"HUB42\"         39424     0\n");
}

TEST_F(DumpFormatTest, HistoryCsvHasOneRowPerRecord) {
  EXPECT_EQ(dump_history("H", two_records(), DumpStyle::kCsv, true).output,
            "file,record,date,time,network_name,network_name_length,via_name,via_name_length,"
            "received_bytes,sent_bytes,unused_12_19,unused_90_91,unused_100_101\n"
            "H,1,1995-03-14,21:04:37,HARBOUR,7,RELAYNODE,9,48213,1843,0000000000000000,0000,0000\n"
            "H,2,2026-12-01,07:15:02,FIDOQWK,7,HUB42,5,39424,0,0000000000000000,0000,0000\n");
}

TEST_F(DumpFormatTest, HistoryShowsTheBytesTelvixKeepsZeroOnlyWhenSomethingIsThere) {
  std::string records = two_records();
  put(records, 102 + 12, 0xABCD, 2);   // record 2, word at 12
  put(records, 102 + 100, 0x0102, 2);  // record 2, word at 100
  records[100] = '\x01';               // record 1, a negative count would show below
  put(records, 96, 0xFFFFFFFF, 4);     // record 1 sent bytes: -1
  const DumpListing listing = dump_history("H", records, DumpStyle::kColumns, false);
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
TEST_F(DumpFormatTest, DamagedHistoryShowsItsWholeRecords) {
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
      const DumpListing listing = dump_history("H", contents, style, true);
      if (c.damage[0] == '\0') {
        EXPECT_EQ(listing.damage, std::nullopt) << c.length;
      } else {
        EXPECT_EQ(listing.damage, std::string(c.damage));
      }
      if (style == DumpStyle::kCsv) {
        EXPECT_EQ(listing.output, dump_history("H", whole, style, true).output) << c.length;
      }
    }
  }
  EXPECT_EQ(dump_history("H", three.substr(0, 120), DumpStyle::kColumns, false).output,
            "== H: 1 record of 102 bytes, then 18 stray bytes at offset 102\n"
            "record  date        time      network    via          received  sent\n"
            "     1  1995-03-14  21:04:37  \"HARBOUR\"  \"RELAYNODE\"     48213  1843\n");
  EXPECT_EQ(dump_history("H", "", DumpStyle::kColumns, false).output,
            "== H: 0 records of 102 bytes\n");
  EXPECT_EQ(dump_history("H", "", DumpStyle::kCsv, false).output, "");
}

// The table the dry run shows: the columns of telvix-dump, numbered from the
// record given.
TEST_F(DumpFormatTest, HistoryTableNumbersFromTheFirstRecordGiven) {
  EXPECT_EQ(history_table(two_records().substr(102), 7),
            "record  date        time      network    via      received  sent\n"
            "     7  2026-12-01  07:15:02  \"FIDOQWK\"  \"HUB42\"     39424     0\n");
  const std::string columns = dump_history("H", two_records(), DumpStyle::kColumns, false).output;
  EXPECT_EQ(columns.substr(columns.find('\n') + 1), history_table(two_records(), 1));
}

TEST_F(DumpFormatTest, KindFollowsTheBaseName) {
  struct Case {
    const char* path;
    std::optional<DumpKind> kind;
  };
  const Case cases[] = {
      {"LASTCALL.1", DumpKind::kLastCall},
      {"lastcall", DumpKind::kLastCall},
      {"/srv/bbs/mail/LastCall.2", DumpKind::kLastCall},
      {"C:\\FD\\LASTCALL.1", DumpKind::kLastCall},
      {"OUTBOUND.HIS", DumpKind::kHistory},
      {"mail/outbound.his", DumpKind::kHistory},
      {"OUTBOUND.HIS.bak", std::nullopt},
      {"LASTCALL.1/OUTBOUND.HIS", DumpKind::kHistory},
      {"OUTBOUND.HIS/LASTCALL.1", DumpKind::kLastCall},
      {"old-LASTCALL.1", std::nullopt},
      {"INBOUND.HIS", std::nullopt},
      {"", std::nullopt},
      {"mail/", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dump_kind_of_name(c.path), c.kind) << c.path;
}

TEST_F(DumpFormatTest, TextAndFieldRules) {
  const std::pair<std::string, std::string> printable[] = {
      {"HARBOUR", "HARBOUR"},
      {"", ""},
      {std::string("\0", 1), "\\x00"},
      {"a\\b", "a\\\\b"},
      {"say \"hi\"", "say \\x22hi\\x22"},
      {"\x7F\x80\xFF\t", "\\x7F\\x80\\xFF\\x09"},
      {" ~", " ~"},
  };
  for (const auto& [bytes, text] : printable) EXPECT_EQ(printable_text(bytes), text) << text;
  EXPECT_EQ(printable_text("say \"hi\"\\", QuoteMark::kKept), "say \"hi\"\\\\");

  const std::pair<std::string, std::string> fields[] = {
      {"HARBOUR", "HARBOUR"}, {"", ""},
      {"a,b", "\"a,b\""},     {"a\"b", "\"a\"\"b\""},
      {"NET ", "\"NET \""},   {" NET", "\" NET\""},
      {"A B", "A B"},         {"a\r\nb", "\"a\r\nb\""},
      {"a\nb", "\"a\nb\""},   {"\"", "\"\"\"\""},
  };
  for (const auto& [text, field] : fields) EXPECT_EQ(csv_field(text), field) << text;

  EXPECT_EQ(hex_bytes(std::string("\x00\x0A\xFF", 3), " "), "00 0A FF");
  EXPECT_EQ(hex_bytes(std::string("\x00\x0A\xFF", 3), ""), "000AFF");
  EXPECT_EQ(hex_bytes("", " "), "");
}

}  // namespace
}  // namespace telvix
