#include "mailerstats/last_call.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/console_output.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

// The known fields of the record, as this test sets and expects them.
struct Fields {
  std::uint16_t first_calls;
  std::uint16_t received_count;
  std::uint16_t sent_count;
  std::uint16_t second_calls;
  std::uint32_t received_total;
  std::uint32_t sent_total;
};

void put(Text& record, std::size_t offset, const Text& bytes) {
  record.replace(offset, bytes.size(), bytes);
}

Text word(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

Text dword(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// A length byte and `capacity` characters: the name, cut to the field, then NULs.
Text counted(const Text& name, std::size_t capacity) {
  const Text kept = name.substr(0, capacity);
  return static_cast<char>(kept.size()) + kept + Text(capacity - kept.size(), '\0');
}

Text with_fields(Text record, const Fields& f) {
  put(record, 198, word(f.first_calls));
  put(record, 202, word(f.received_count));
  put(record, 204, word(f.sent_count));
  put(record, 206, word(f.second_calls));
  put(record, 216, dword(f.received_total));
  put(record, 220, dword(f.sent_total));
  return record;
}

// The names stored and the four words at 156-163 cleared.
Text with_names(Text record, const Text& network, const Text& via) {
  put(record, 84, counted(network, 30));
  put(record, 115, counted(via, 40));
  put(record, 156, Text(8, '\0'));
  return record;
}

// Bytes that are never 0 and differ from their neighbours, so that any byte the
// update touches by mistake shows.
Text pattern(std::size_t length) {
  Text bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>((i * 37 + 11) % 251 + 1);
  return bytes;
}

// Trailing blanks of a screen row left off.
std::string shown(const std::string& row) { return row.substr(0, row.find_last_not_of(' ') + 1); }

class LastCallTest : public ::testing::Test {
 protected:
  LastCallTest() {
    captures.received = PacketCapture{5, "48213", "1605 cps"};
    captures.sent = PacketCapture{5, "1843", "1229 cps"};
  }

  LastCallRecord run(Direction direction, const Text& suffix = "1") {
    return update_last_call(channel, console, network_name, network, suffix, direction, captures);
  }

  Text stored() const { return files.contents(kPath).value_or("<no file>"); }

  static constexpr char kPath[] = "C:\\LASTCALL.1";
  FakeFileSystem files;
  FileChannel channel{files};
  FakeConsoleOutput output;  // redirected: the bytes show what was written
  Console console{output};
  Text network_name = "HARBOUR";
  FoundNetwork network{"RELAYNODE", "HARB"};
  PacketCaptures captures;
};

TEST_F(LastCallTest, EachDirectionCountsItsPacketsAndKeepsEveryOtherByte) {
  const Text before = with_fields(pattern(224), {5, 2, 7, 40, 150000, 9000});
  struct Case {
    Direction direction;
    Fields after;
  };
  const Case cases[] = {
      {Direction::kDown, {6, 3, 7, 41, 198213, 9000}},
      {Direction::kUp, {6, 2, 8, 41, 150000, 10843}},
      {Direction::kBoth, {6, 3, 8, 41, 198213, 10843}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.direction));
    files.add_file(kPath, before);
    const LastCallRecord record = run(c.direction);
    const Text expected = with_fields(with_names(before, "HARBOUR", "RELAYNODE"), c.after);
    EXPECT_BYTES_EQ(expected, stored());
    EXPECT_BYTES_EQ(expected, record.bytes);
    EXPECT_EQ(files.open_handle_count(), 0U);
  }
}

TEST_F(LastCallTest, FileOfAnyLengthGetsItsFirst224BytesRewritten) {
  struct Case {
    const char* what;
    bool exists;
    Text before;       // the file's bytes
    Text expected;     // the file after the run
    std::size_t held;  // the bytes of record 1 the file held
  };
  const Text zeros(224, '\0');
  const Text short_file = pattern(100);
  const Text long_file = with_fields(pattern(300), {1, 2, 3, 4, 5, 6});
  const Text almost_whole = long_file.substr(0, 223);
  const Fields first_run{1, 1, 1, 1, 48213, 1843};
  const Case cases[] = {
      {"missing", false, "", with_fields(with_names(zeros, "HARBOUR", "RELAYNODE"), first_run), 0},
      {"empty", true, "", with_fields(with_names(zeros, "HARBOUR", "RELAYNODE"), first_run), 0},
      {"100 bytes", true, short_file,
       with_fields(with_names(short_file + Text(124, '\0'), "HARBOUR", "RELAYNODE"), first_run),
       100},
      // Its last byte, the top byte of a small sent total, reads as the 0 it held.
      {"223 bytes", true, almost_whole,
       with_fields(with_names(almost_whole + Text(1, '\0'), "HARBOUR", "RELAYNODE"),
                   {2, 3, 4, 5, 48218, 1849}),
       223},
      {"300 bytes", true, long_file,
       with_fields(with_names(long_file, "HARBOUR", "RELAYNODE"), {2, 3, 4, 5, 48218, 1849}), 224},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.remove_file(kPath);
    if (c.exists) files.add_file(kPath, c.before);
    EXPECT_EQ(run(Direction::kBoth).held, c.held);
    EXPECT_BYTES_EQ(c.expected, stored());
  }
}

TEST_F(LastCallTest, CountersWrapAtSixteenBits) {
  struct Case {
    std::uint16_t read;
    std::uint16_t written;
  };
  const Case cases[] = {{0xFFFF, 0}, {0x7FFF, 0x8000}, {0x8000, 0x8001}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.read);
    const Text before = with_fields(pattern(224), {c.read, c.read, c.read, c.read, 0, 0});
    files.add_file(kPath, before);
    run(Direction::kBoth);
    EXPECT_BYTES_EQ(with_fields(with_names(before, "HARBOUR", "RELAYNODE"),
                                {c.written, c.written, c.written, c.written, 48213, 1843}),
                    stored());
  }
}

TEST_F(LastCallTest, TotalAtTheTopOfTheRangeIsKept) {
  captures.received.bytes = "100000";
  const Text before = with_fields(pattern(224), {0, 0, 0, 0, 2147383647, 0x80000000});
  files.add_file(kPath, before);
  run(Direction::kBoth);
  EXPECT_BYTES_EQ(with_fields(with_names(before, "HARBOUR", "RELAYNODE"),
                              {1, 1, 1, 1, 2147483647, 0x80000000 + 1843}),
                  stored());
}

// A failure leaves the file exactly as it was: the record goes out in one write
// at the very end.
TEST_F(LastCallTest, FailureLeavesTheFileUnchanged) {
  struct Case {
    const char* what;
    Direction direction;
    std::uint32_t received_total;
    std::uint32_t sent_total;
    Text via_name;
    std::int16_t error;
    // The facts of the value that failed.
    ValueField field;
    double value;
    double limit;
  };
  const Text long_via(256, 'V');
  const Case cases[] = {
      {"received total overflows", Direction::kDown, 2147400000, 0, "RELAYNODE", error::kOverflow,
       ValueField::kReceivedTotal, 2147500000, 2147483647},
      {"sent total overflows after the received one", Direction::kBoth, 0, 2147400000, "RELAYNODE",
       error::kOverflow, ValueField::kSentTotal, 2147500000, 2147483647},
      {"via name beyond 255 characters", Direction::kBoth, 0, 0, long_via,
       error::kIllegalFunctionCall, ValueField::kNameLength, 256, 255},
  };
  captures.received.bytes = "100000";
  captures.sent.bytes = "100000";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Text before = with_fields(pattern(224), {5, 2, 7, 40, c.received_total, c.sent_total});
    files.add_file(kPath, before);
    network.via_name = c.via_name;
    const std::optional<RunError> failure = failure_raised([&] { run(c.direction); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number, c.error);
    EXPECT_EQ(failure->value.field, c.field);
    EXPECT_EQ(failure->value.value, c.value);
    EXPECT_EQ(failure->value.limit, c.limit);
    channel.close_all();
    EXPECT_BYTES_EQ(before, stored());
  }
}

// A total grown past the 32-bit range fails with the total, the packet's
// bytes, their sum and the bound it passed; the sum is rounded as the record
// holds it, halves to even.
TEST(GrownTotalTest, ASumOutsideTheRangeFailsWithItsParts) {
  struct Case {
    std::int32_t total;
    double added;
    std::optional<std::int32_t> sum;  // none: RunError 6
    double limit = 0;
  };
  const Case cases[] = {
      {2147480000, 3647, 2147483647},
      {2147480000, 48213, std::nullopt, 2147483647},
      {2147483647, 0.4, 2147483647},
      {2147483647, 0.5, std::nullopt, 2147483647},
      {-2147483647 - 1, 3000000000.0, 852516352},
      {-2147483647 - 1, -1, std::nullopt, -2147483648.0},
      {5, -5.5, -0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " + " + std::to_string(c.added));
    RunError failure;
    const std::optional<std::int32_t> sum =
        grown_total(ValueField::kSentTotal, c.total, c.added, &failure);
    EXPECT_EQ(sum, c.sum);
    if (c.sum) continue;
    EXPECT_EQ(failure.number, error::kOverflow);
    EXPECT_EQ(failure.value.field, ValueField::kSentTotal);
    EXPECT_EQ(failure.value.base, c.total);
    EXPECT_EQ(failure.value.added, c.added);
    EXPECT_EQ(failure.value.value, static_cast<double>(c.total) + c.added);
    EXPECT_EQ(failure.value.limit, c.limit);
  }
}

TEST_F(LastCallTest, SuffixNamesTheFile) {
  struct Case {
    Text suffix;
    Text name;
    std::string path;
  };
  const Case cases[] = {
      {"1", "LASTCALL1", "C:\\LASTCALL.1"},
      {".1", "LASTCALL.1", "C:\\LASTCALL.1"},
      {"", "LASTCALL", "C:\\LASTCALL"},
      {"1234", "LASTCALL1234", "C:\\LASTCALL.123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(last_call_file_name(c.suffix), c.name);
    for (const std::string& path : files.file_paths()) files.remove_file(path);
    run(Direction::kDown, c.suffix);
    EXPECT_EQ(files.file_paths(), std::vector<std::string>{c.path});
    EXPECT_EQ(files.contents(c.path).value_or("").size(), 224U);
  }
}

TEST_F(LastCallTest, NamesAreStoredCountedAndCutToTheirFields) {
  struct Case {
    Text network_name;
    Text via_name;
    Text network_field;  // length byte and 30 characters
    Text via_field;      // length byte and 40 characters
  };
  const Text via38(38, 'V');
  const Text via40 = Text(39, 'W') + "X";
  const Text name35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
  const Case cases[] = {
      {"HARBOUR", "RELAYNODE", "\x07HARBOUR" + Text(23, '\0'), "\x09RELAYNODE" + Text(31, '\0')},
      {"HARBOUR", via38, "\x07HARBOUR" + Text(23, '\0'), "\x26" + via38 + Text(2, '\0')},
      {"HARBOUR", via40, "\x07HARBOUR" + Text(23, '\0'), "\x28" + via40},
      {"HARBOUR", via40 + "YYYYY", "\x07HARBOUR" + Text(23, '\0'), "\x28" + via40},
      {name35, "", "\x1E" + name35.substr(0, 30), Text(41, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network_name + " via " + c.via_name);
    files.add_file(kPath, pattern(224));
    network_name = c.network_name;
    network.via_name = c.via_name;
    run(Direction::kDown);
    EXPECT_BYTES_EQ(c.network_field, stored().substr(84, 31));
    EXPECT_BYTES_EQ(c.via_field, stored().substr(115, 41));
  }
}

TEST_F(LastCallTest, ShowsTheAddingCallLineAndTheNewTotals) {
  files.add_file(kPath, with_fields(Text(224, '\0'), {0, 0, 0, 0, 150000, 9000}));
  run(Direction::kBoth);
  EXPECT_BYTES_EQ(Text(79, ' ') + "\r\n" +
                      "Adding call to HARBOUR via RELAYNODE\r\n"
                      "\r\n"
                      "Adding 48213 bytes to outbound stats, for a total of 198213 bytes "
                      "today.\r\n"
                      "\r\n"
                      "Adding 1843 bytes to  inbound stats for a total of 10843 bytes "
                      "today.\r\n",
                  output.bytes());
}

// A call that leaves LASTCALL out works the record out in memory: what a
// first run stores and shows, and the names as any record 1 holds them, with
// no file touched.
TEST_F(LastCallTest, InMemoryTheRecordIsAFirstRunsAndNoFileIsTouched) {
  const Text name35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
  struct Case {
    Direction direction;
    Text network_name;
    Text via_name;
  };
  const Case cases[] = {
      {Direction::kDown, "HARBOUR", "RELAYNODE"},
      {Direction::kUp, "HARBOUR", "RELAYNODE"},
      {Direction::kBoth, "HARBOUR", "RELAYNODE"},
      {Direction::kBoth, name35, Text(39, 'W') + "XYZ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network_name + " " + static_cast<char>(c.direction));
    network_name = c.network_name;
    network.via_name = c.via_name;
    for (const std::string& path : files.file_paths()) files.remove_file(path);
    FakeConsoleOutput first_output, memory_output;
    Console first_console{first_output}, memory_console{memory_output};
    const LastCallRecord first =
        update_last_call(channel, first_console, network_name, network, "1", c.direction, captures);
    const std::size_t operations = files.operation_count();
    files.add_file(kPath, pattern(224));
    const Text before = stored();
    const LastCallRecord memory =
        last_call_in_memory(memory_console, network_name, network, c.direction, captures);
    EXPECT_EQ(files.operation_count(), operations) << "a file was touched";
    EXPECT_BYTES_EQ(before, stored());
    EXPECT_BYTES_EQ(first.bytes, memory.bytes);
    EXPECT_EQ(memory.held, 0U);
    EXPECT_BYTES_EQ(first_output.bytes(), memory_output.bytes());
    // The names as update_last_call stores them over any record.
    const LastCallRecord over = run(c.direction);
    EXPECT_BYTES_EQ(over.bytes.substr(84, 72), memory.bytes.substr(84, 72));
  }
}

// A byte count past what a total holds fails in memory as on the file, with
// no file to name.
TEST_F(LastCallTest, InMemoryATotalPastTheRangeFailsWithNoFile) {
  captures.received.bytes = "2147483648";
  const std::optional<RunError> failure = failure_raised(
      [&] { last_call_in_memory(console, network_name, network, Direction::kDown, captures); });
  EXPECT_TRUE(failure.has_value()) << "no failure";
  if (failure) {
    EXPECT_EQ(failure->number, error::kOverflow);
    EXPECT_EQ(failure->value.field, ValueField::kReceivedTotal);
    EXPECT_FALSE(failure->file.has_value());
  }
  EXPECT_EQ(files.operation_count(), 0U);
}

// On the screen the line shows the name as the record holds it (at most 30
// characters) and the whole 40-character via field, which no longer fits on
// row 5 behind a long name.
TEST_F(LastCallTest, AddingCallLineShowsTheStoredFields) {
  FakeConsoleOutput terminal(true);
  Console screen{terminal};
  network_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
  update_last_call(channel, screen, network_name, network, "1", Direction::kDown, captures);
  EXPECT_EQ(shown(screen.row_text(5)), "Adding call to ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 via");
  EXPECT_EQ(shown(screen.row_text(6)), "RELAYNODE");
  EXPECT_EQ(shown(screen.row_text(8)),
            "Adding 48213 bytes to outbound stats, for a total of 48213 bytes today.");
}

}  // namespace
}  // namespace telvix
