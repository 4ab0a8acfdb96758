#include "dump/last_call_listing.h"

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
Listed listed_last_call(const std::string& label, const std::string& contents, DumpStyle style,
                        bool csv_header, LastCallDetail detail = LastCallDetail::kWhole,
                        FakeSource::Kind kind = FakeSource::Kind::kRegular) {
  return listing_of(contents, kind, [&](ByteSource& source, ByteSink& out) {
    return list_last_call(label, source, style, csv_header, detail, out);
  });
}

class LastCallListingTest : public ::testing::Test {
 protected:
  // Record 1 with every byte that TELVIX does not know set to its own offset.
  static std::string last_call() {
    std::string record(224, '\0');
    for (std::size_t i = 0; i < 224; ++i) record[i] = static_cast<char>(i);
    record.replace(84, 156 - 84, std::string(156 - 84, '\0'));
    put_counted(record, 84, "HARBOUR");
    put_counted(record, 115, "RELAYNODE");
    put_integer(record, 156, 3, 2);
    put_integer(record, 158, 1, 2);
    put_integer(record, 160, 4, 2);
    put_integer(record, 162, 1, 2);
    put_integer(record, 198, 6, 2);
    put_integer(record, 202, 0xFFFF, 2);
    put_integer(record, 204, 0x8000, 2);
    put_integer(record, 206, 41, 2);
    put_integer(record, 216, 198213, 4);
    put_integer(record, 220, 0xFFFFFFFB, 4);  // -5
    return record;
  }
};

TEST_F(LastCallListingTest, LastCallColumnsShowEveryFieldAndTheOtherBytesInHex) {
  const Listed listing = listed_last_call("LASTCALL.1", last_call(), DumpStyle::kColumns, false);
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

TEST_F(LastCallListingTest, LastCallCsvIsOneHeaderAndOneRow) {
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
  EXPECT_EQ(listed_last_call("LASTCALL.1", last_call(), DumpStyle::kCsv, true).output, expected);

  // Without the header only the row is left.
  const std::string row = expected.substr(expected.find('\n') + 1);
  EXPECT_EQ(listed_last_call("LASTCALL.1", last_call(), DumpStyle::kCsv, false).output, row);
}

// The brief listing: the names, counters and totals, none of the mailer's own
// bytes (nor the four words TELVIX clears); the brief CSV drops the columns of
// the mailer's bytes only.
TEST_F(LastCallListingTest, BriefLastCallLeavesOutTheMailersBytes) {
  EXPECT_EQ(listed_last_call("LASTCALL.1", last_call(), DumpStyle::kColumns, false,
                             LastCallDetail::kBrief)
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
      listed_last_call("LASTCALL.1", last_call(), DumpStyle::kCsv, true, LastCallDetail::kBrief)
          .output,
      "file,network_name,network_name_length,via_name,via_name_length,word_156,word_158,"
      "word_160,word_162,first_call_counter,received_counter,sent_counter,second_call_counter,"
      "received_total,sent_total\n"
      "LASTCALL.1,HARBOUR,7,RELAYNODE,9,3,1,4,1,6,65535,32768,41,198213,-5\n");
  // A short file gets its note in brief too.
  EXPECT_EQ(listed_last_call("L", "", DumpStyle::kCsv, false, LastCallDetail::kBrief).notes.size(),
            1u);
}

TEST_F(LastCallListingTest, LastCallOfAnotherLengthIsShownAsTheMailerReadsItWithANote) {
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
    const Listed listing = listed_last_call("L", contents, DumpStyle::kCsv, false);
    EXPECT_EQ(listing.damage, std::nullopt) << c.length;
    if (c.note[0] == '\0') {
      EXPECT_TRUE(listing.notes.empty()) << c.length;
    } else {
      ASSERT_EQ(listing.notes.size(), 1u) << c.length;
      EXPECT_EQ(listing.notes[0], c.note);
    }
    std::string padded = contents.substr(0, 224);
    padded.resize(224, '\0');
    EXPECT_EQ(listing.output, listed_last_call("L", padded, DumpStyle::kCsv, false).output)
        << c.length;
  }
  // An empty file reads as a record of zeros.
  EXPECT_EQ(listed_last_call("L", "", DumpStyle::kCsv, false).output.substr(0, 30),
            "L,,0,,0,0,0,0,0,0,0,0,0,0,0,00");
}

TEST_F(LastCallListingTest, NamesShowEveryByteUnambiguouslyAndFlagABadLengthByte) {
  std::string record = last_call();
  put_counted(record, 84, std::string("A\0B\"C\\D,\xE9 ", 10));
  // A length byte beyond the 40 bytes of the via field: only the field shows.
  record[115] = static_cast<char>(200);
  record.replace(116, 40, std::string(40, 'V'));

  const Listed columns = listed_last_call("L", record, DumpStyle::kColumns, false);
  EXPECT_NE(columns.output.find("    84  network name         \"A\\x00B\\x22C\\\\D,\\xE9 \"\n"),
            std::string::npos)
      << columns.output;
  EXPECT_NE(columns.output.find("   115  via name             \"" + std::string(40, 'V') +
                                "\"  (length byte 200, field holds 40)\n"),
            std::string::npos)
      << columns.output;

  // In CSV the double quote is CSV's own: the field is quoted and the quote
  // doubled; every other byte stands as in the columns.
  const std::string csv = listed_last_call("L", record, DumpStyle::kCsv, false).output;
  EXPECT_EQ(csv.rfind("L,\"A\\x00B\"\"C\\\\D,\\xE9 \",10," + std::string(40, 'V') + ",200,", 0), 0u)
      << csv;
}

// Record 1 is read alone: of a longer file nothing behind it, of a stream one
// byte more, to tell whether it goes on; so an endless stream ends at once.
TEST_F(LastCallListingTest, ReadsRecordOneAlone) {
  FakeSource file(last_call() + std::string(100000, 'x'));
  FakeSink out;
  const ListingReport report =
      list_last_call("L", file, DumpStyle::kCsv, false, LastCallDetail::kWhole, out);
  EXPECT_EQ(file.given(), 224u);
  EXPECT_EQ(report.notes,
            std::vector<std::string>{"L: 100224 bytes; only record 1 (bytes 0-223) is shown"});

  EndlessSource endless(last_call());
  FakeSink stream_out;
  const ListingReport stream =
      list_last_call("-", endless, DumpStyle::kCsv, false, LastCallDetail::kWhole, stream_out);
  EXPECT_EQ(endless.given(), 225u);
  EXPECT_EQ(stream.notes, std::vector<std::string>{
                              "-: more than 224 bytes; only record 1 (bytes 0-223) is shown"});
  // The same row but for the label.
  EXPECT_EQ(stream_out.bytes().substr(1), out.bytes().substr(1));
}

// A stream is shown as a file of its length is, however its reads are cut,
// with the length it turned out to have.
TEST_F(LastCallListingTest, AStreamThatEndsIsShownAsTheFileOfItsLength) {
  for (std::size_t length : {0u, 100u, 223u, 224u}) {
    const std::string contents = last_call().substr(0, length);
    const Listed file = listed_last_call("L", contents, DumpStyle::kColumns, false);
    FakeSource stream(contents, FakeSource::Kind::kStream);
    stream.set_chunk(7);
    FakeSink out;
    const ListingReport report =
        list_last_call("L", stream, DumpStyle::kColumns, false, LastCallDetail::kWhole, out);
    EXPECT_EQ(out.bytes(), file.output) << length;
    EXPECT_EQ(report.notes, file.notes) << length;
  }
}

TEST_F(LastCallListingTest, AFileThatCannotBeReadShowsNothing) {
  FakeSource source(last_call());
  source.fail_at(100);
  FakeSink out;
  const ListingReport report =
      list_last_call("L", source, DumpStyle::kColumns, false, LastCallDetail::kWhole, out);
  EXPECT_EQ(report.failure, "L: read error");
  EXPECT_FALSE(report.shown);
  EXPECT_EQ(out.bytes(), "");

  // Output that cannot be written is told.
  FakeSource whole(last_call());
  FakeSink full;
  full.set_room(10);
  EXPECT_FALSE(
      list_last_call("L", whole, DumpStyle::kColumns, false, LastCallDetail::kWhole, full).written);
}

}  // namespace
}  // namespace telvix
