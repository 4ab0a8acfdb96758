#include "mailerstats/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"

namespace telvix {
namespace {

// 03-14-1995 21:04:37 and 12-31-1999 23:59:59.5 on the local clock.
constexpr std::int64_t kExampleTime = 795215077000000;
constexpr std::int64_t kLastHalfSecondOf1999 = 946684799500000;

// A clock that moves on by `step` microseconds after every reading, to show
// that a record takes its date and its time from one reading.
class SteppingClock : public Clock {
 public:
  SteppingClock(std::int64_t start, std::int64_t step) : now_(start), step_(step) {}
  std::int64_t local_microseconds() override {
    const std::int64_t now = now_;
    now_ += step_;
    return now;
  }

 private:
  std::int64_t now_;
  std::int64_t step_;
};

Text pattern(std::size_t length) {
  Text bytes;
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>((i * 37 + 11) % 251 + 1);
  return bytes;
}

class HistoryTest : public ::testing::Test {
 protected:
  HistoryTest() {
    captures.received = PacketCapture{5, "48213", "1605 cps"};
    captures.sent = PacketCapture{5, "1843", "1229 cps"};
  }

  HistoryRecord build(Direction direction = Direction::kBoth) {
    return build_history_record(clock, network_name, network, direction, captures);
  }

  static constexpr char kPath[] = "C:\\OUTBOUND.HIS";
  FakeClock clock{kExampleTime};
  Text network_name = "HARBOUR";
  FoundNetwork network{"RELAYNODE", "HARB"};
  PacketCaptures captures;
  FakeFileSystem files;
  FileChannel channel{files};
};

TEST_F(HistoryTest, RecordOfTheExampleCall) {
  const Text expected = from_hex("CB07 0300 0E00 1500 0400 2500 0000 0000 0000 0000") +
                        "\x07HARBOUR" + Text(23, '\0') + "\x09RELAYNODE" + Text(29, '\0') +
                        from_hex("0000 55BC0000 33070000 0000");
  EXPECT_BYTES_EQ(expected, build().bytes);
}

TEST_F(HistoryTest, UnrecordedPacketKindCountsNoBytes) {
  // What a capture holds for a kind the call did not record is no count of this
  // call, even when it would not fit the field.
  struct Case {
    Direction direction;
    Text received_bytes;
    Text sent_bytes;
    Text counts;  // offsets 92-99
  };
  const Case cases[] = {
      {Direction::kBoth, "48213", "1843", from_hex("55BC0000 33070000")},
      {Direction::kDown, "48213", "1843", from_hex("55BC0000 00000000")},
      {Direction::kUp, "48213", "1843", from_hex("00000000 33070000")},
      {Direction::kDown, "48213", "99999999999", from_hex("55BC0000 00000000")},
      {Direction::kUp, "", "1843", from_hex("00000000 33070000")},
      {Direction::kBoth, "2147483647", "0", from_hex("FFFFFF7F 00000000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.direction) + (" " + c.received_bytes) + " " + c.sent_bytes);
    captures.received.bytes = c.received_bytes;
    captures.sent.bytes = c.sent_bytes;
    EXPECT_BYTES_EQ(c.counts, build(c.direction).bytes.substr(92, 8));
  }
}

TEST_F(HistoryTest, RecordedByteCountBeyondTheFieldIsAnOverflow) {
  captures.sent.bytes = "2147483648";
  EXPECT_EQ(error_of([&] { build(Direction::kUp); }), error::kOverflow);
  EXPECT_EQ(error_of([&] { build(Direction::kBoth); }), error::kOverflow);
}

TEST_F(HistoryTest, DateAndTimeComeFromOneRoundedReading) {
  struct Case {
    std::int64_t start;
    Text fields;  // offsets 0-11
  };
  const Case cases[] = {
      // The last half second of 1999 belongs to 01-01-2000 00:00:00.
      {kLastHalfSecondOf1999, from_hex("D007 0100 0100 0000 0000 0000")},
      // Just before it, with a clock that reaches the new year at its next reading.
      {kLastHalfSecondOf1999 - 1, from_hex("CF07 0C00 1F00 1700 3B00 3B00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    SteppingClock stepping(c.start, 1000000);
    const HistoryRecord record =
        build_history_record(stepping, network_name, network, Direction::kBoth, captures);
    EXPECT_BYTES_EQ(c.fields, record.bytes.substr(0, 12));
  }
}

TEST_F(HistoryTest, NamesAreStoredCountedAndCutToTheirFields) {
  struct Case {
    Text network_name;
    Text via_name;
    Text network_field;  // offsets 20-50
    Text via_field;      // offsets 51-89
  };
  const Text via38 = Text(37, 'V') + "X";
  const Text name35 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
  const Case cases[] = {
      {"HARBOUR", via38, "\x07HARBOUR" + Text(23, '\0'), "\x26" + via38},
      {"HARBOUR", via38 + "YZ", "\x07HARBOUR" + Text(23, '\0'), "\x26" + via38},
      {name35, "", "\x1E" + name35.substr(0, 30), Text(39, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network_name + " via " + c.via_name);
    network_name = c.network_name;
    network.via_name = c.via_name;
    const Text bytes = build().bytes;
    EXPECT_BYTES_EQ(c.network_field, bytes.substr(20, 31));
    EXPECT_BYTES_EQ(c.via_field, bytes.substr(51, 39));
  }
}

TEST_F(HistoryTest, RecordNumberFollowsTheFileLength) {
  struct Case {
    std::uint32_t length;
    std::int16_t number;  // -1: RunError 6
    double past = 0;      // then: the number the record would have had
  };
  const Case cases[] = {
      {0, 1},
      {102, 2},
      {1020, 11},
      {120, 2},
      {153, 2},
      {51, 2},
      {160, 3},
      {3342182, 32767},
      {3342183, -1, 32768},
      {3342234, -1, 32768},
      {0xFFFFFFFF, -1, 42107524},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    RunError failure;
    const std::optional<HistoryPlacement> placement = place_history_record(c.length, &failure);
    if (c.number > 0) {
      ASSERT_TRUE(placement.has_value());
      EXPECT_EQ(placement->number, c.number);
      EXPECT_EQ(placement->old_length, c.length);
    } else {
      ASSERT_FALSE(placement.has_value());
      // The facts of the number that passed the 16-bit record numbers.
      EXPECT_EQ(failure.number, error::kOverflow);
      EXPECT_EQ(failure.value.field, ValueField::kHistoryRecord);
      EXPECT_EQ(failure.value.base, c.length);
      EXPECT_EQ(failure.value.value, c.past);
      EXPECT_EQ(failure.value.limit, 32767);
    }
  }
}

TEST_F(HistoryTest, AppendWritesTheRecordWhereItsNumberPutsIt) {
  struct Case {
    bool exists;
    std::size_t length;
    std::size_t offset;  // where the record lands
  };
  const Case cases[] = {
      {false, 0, 0},    {true, 0, 0},     {true, 102, 102}, {true, 1020, 1020},
      {true, 120, 102}, {true, 153, 102}, {true, 51, 102},  {true, 160, 204},
  };
  const HistoryRecord record = build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    files.remove_file(kPath);
    const Text before = pattern(c.length);
    if (c.exists) files.add_file(kPath, before);
    append_history_record(channel, record);
    const Text after = files.contents(kPath).value_or("<no file>");
    ASSERT_EQ(after.size(), c.offset + 102);
    // Bytes in front of the record are the file's own (or a gap never written).
    const std::size_t kept = std::min(c.length, c.offset);
    EXPECT_BYTES_EQ(before.substr(0, kept), after.substr(0, kept));
    EXPECT_BYTES_EQ(record.bytes, after.substr(c.offset));
    EXPECT_EQ(files.open_handle_count(), 0U);
  }
}

// A record of HARBOUR via RELAYNODE, 48213 and 1843 bytes, at the given time.
Text record_at(const LocalTime& time, std::int32_t received = 48213, std::int32_t sent = 1843,
               const Text& network_name = "HARBOUR", const Text& via_name = "RELAYNODE") {
  return pack_history_record(HistoryFields{time, network_name, via_name, received, sent});
}

const LocalTime kCallTime{1995, 3, 14, 21, 4, 37};

TEST_F(HistoryTest, TheSameCallIsTheSameNamesAndCountsWithinFifteenMinutes) {
  struct Case {
    const char* what;
    Text earlier;
    std::optional<std::int64_t> seconds;  // nullopt: not the same call
  };
  const Case cases[] = {
      {"the same second", record_at(kCallTime), 0},
      {"5 minutes before", record_at({1995, 3, 14, 20, 59, 37}), 300},
      {"15 minutes before", record_at({1995, 3, 14, 20, 49, 37}), 900},
      {"15 minutes and a second before", record_at({1995, 3, 14, 20, 49, 36}), std::nullopt},
      {"the day before, same time", record_at({1995, 3, 13, 21, 4, 37}), std::nullopt},
      {"2 minutes after: a clock set back", record_at({1995, 3, 14, 21, 6, 37}), -120},
      {"16 minutes after", record_at({1995, 3, 14, 21, 20, 38}), std::nullopt},
      {"another received count", record_at(kCallTime, 48214), std::nullopt},
      {"another sent count", record_at(kCallTime, 48213, 0), std::nullopt},
      {"another network", record_at(kCallTime, 48213, 1843, "HARBOR"), std::nullopt},
      {"another via name", record_at(kCallTime, 48213, 1843, "HARBOUR", "RELAY"), std::nullopt},
      {"a month 13", record_at({1995, 13, 14, 21, 4, 37}), std::nullopt},
      {"an hour 24", record_at({1995, 3, 14, 24, 4, 37}), std::nullopt},
      {"a 30 February", record_at({1995, 2, 30, 21, 4, 37}), std::nullopt},
  };
  // Across midnight and a month's end.
  const Text just_after_midnight = record_at({1995, 4, 1, 0, 5, 0});
  EXPECT_EQ(same_call(record_at({1995, 3, 31, 23, 55, 0}), just_after_midnight)->seconds, 600);
  const Text record = record_at(kCallTime);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<SameCall> same = same_call(c.earlier, record);
    ASSERT_EQ(same.has_value(), c.seconds.has_value()) << hex_dump(c.earlier);
    if (!same) continue;
    EXPECT_EQ(same->seconds, *c.seconds);
    EXPECT_EQ(time_text(same->time), time_text(read_history_time(c.earlier)));
  }
}

TEST_F(HistoryTest, TheLastWholeRecordIsLookedAtForTheSameCall) {
  const HistoryRecord record = build();
  const Text same = record_at({1995, 3, 14, 21, 1, 37});
  const Text other = record_at({1995, 3, 14, 21, 1, 37}, 1);
  struct Case {
    const char* what;
    std::optional<Text> before;
    bool same_call;
  };
  const Case cases[] = {
      {"no history", std::nullopt, false},
      {"the same call last", other + same, true},
      {"another call last", same + other, false},
      {"stray bytes after it", same + pattern(18), true},
      {"a record cut short", same.substr(0, 101), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.remove_file(kPath);
    if (c.before) files.add_file(kPath, *c.before);
    const HistoryPlacement placement = append_history_record(channel, record);
    EXPECT_EQ(placement.same_call_before.has_value(), c.same_call);
    if (placement.same_call_before) {
      EXPECT_EQ(placement.same_call_before->seconds, 180);
    }
  }
  // A read of the last record that fails leaves the fact out; the record
  // goes in as ever.
  files.add_file(kPath, other + same);
  std::size_t read = 0;
  {
    FakeFileSystem probe = files;
    TracedFileSystem traced(probe);
    FileChannel probing(traced);
    append_history_record(probing, record);
    read = operation_number(traced.calls(), TracedFileSystem::Kind::kRead, kPath);
  }
  ASSERT_GT(read, 0U);
  files.fail_operation(files.operation_count() + read, HostError::kIoError);
  const HistoryPlacement placement = append_history_record(channel, record);
  EXPECT_FALSE(placement.same_call_before.has_value());
  EXPECT_BYTES_EQ(other + same + record.bytes, files.contents(kPath).value_or(""));
  EXPECT_EQ(files.open_handle_count(), 0U);
}

TEST_F(HistoryTest, FileTooLongForAnotherRecordIsLeftAlone) {
  const Text before = pattern(3342183);
  files.add_file(kPath, before);
  // The failure names the file it would have gone into, and its length.
  const std::optional<RunError> failure =
      failure_raised([&] { append_history_record(channel, build()); });
  EXPECT_TRUE(failure.has_value()) << "no failure";
  if (failure) {
    EXPECT_EQ(failure->number, error::kOverflow);
    EXPECT_EQ(failure->file ? failure->file->text : "", kPath);
    EXPECT_EQ(failure->value.base, 3342183);
  }
  channel.close_all();
  EXPECT_TRUE(files.contents(kPath) == before);
}

}  // namespace
}  // namespace telvix
