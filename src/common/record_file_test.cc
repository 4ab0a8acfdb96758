#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/file_channel.h"
#include "common/file_channel_test.h"
#include "common/run_error.h"

namespace telvix {
namespace {

// --- Record files ---

struct RecordCase {
  const char* label;
  std::optional<std::string> before;
  std::int32_t record_length;
  bool write;
  std::int32_t number;
  std::size_t area_size;
  std::string expected;  // the area after a read, the file after a write
  std::int16_t error = kNoError;
};

const std::int32_t kLastInRange = 42107523;  // record 42107523 of 102 starts at 4294967244

const RecordCase kRecordCases[] = {
    {"missing file reads as zeros", std::nullopt, 224, false, 1, 224, zeros(224)},
    {"record 1 of a 100-byte file", pattern(100), 224, false, 1, 224, pattern(100) + zeros(124)},
    {"record 3 of a 250-byte file", pattern(250), 102, false, 3, 102,
     pattern(250).substr(204) + zeros(56)},
    {"record 2 of a 250-byte file", pattern(250), 102, false, 2, 102,
     pattern(250).substr(102, 102)},
    {"record far past the end", pattern(10), 102, false, 1000, 102, zeros(102)},
    {"the last record inside 32-bit positions", pattern(10), 102, false, kLastInRange, 102,
     zeros(102)},
    {"a record past 32-bit positions", pattern(10), 102, false, kLastInRange + 1, 102, "",
     error::kBadRecordNumber},
    {"the highest record number", pattern(10), 1, false, std::numeric_limits<std::int32_t>::max(),
     1, zeros(1)},
    {"a short area reads its own length", pattern(250), 102, false, 2, 50,
     pattern(250).substr(102, 50)},
    {"read record 0", pattern(10), 102, false, 0, 102, "", error::kBadRecordNumber},
    {"read record -1", pattern(10), 102, false, -1, 102, "", error::kBadRecordNumber},
    {"read with an area too long", pattern(10), 102, false, 1, 103, "", error::kBadRecordLength},
    {"write record 3 into a 160-byte file", pattern(160), 102, true, 3, 102,
     pattern(160) + zeros(44) + std::string(102, 'W')},
    {"write record 2 into a 120-byte file", pattern(120), 102, true, 2, 102,
     pattern(102) + std::string(102, 'W')},
    {"write record 1 of a longer file", pattern(300), 102, true, 1, 102,
     std::string(102, 'W') + pattern(300).substr(102)},
    {"write record 1 of a missing file", std::nullopt, 224, true, 1, 224, std::string(224, 'W')},
    {"write record 0", pattern(10), 102, true, 0, 102, pattern(10), error::kBadRecordNumber},
    {"write past 32-bit positions", pattern(10), 102, true, kLastInRange + 1, 102, pattern(10),
     error::kBadRecordNumber},
    {"write with an area too long", pattern(10), 102, true, 1, 103, pattern(10),
     error::kBadRecordLength},
};

TEST_F(FileChannelTest, RecordTable) {
  for (const RecordCase& c : kRecordCases) {
    SCOPED_TRACE(c.label);
    disk.remove_file(kPath);
    if (c.before) disk.add_file(kPath, *c.before);
    disk.calls.clear();
    FileChannel channel(disk);
    RecordFile& file = open_record_file(channel, kName, c.record_length);
    Text area(c.area_size, c.write ? 'W' : 'x');
    std::size_t held = 0;
    const int failure = error_of([&] {
      if (c.write) {
        write_record(file, c.number, area);
      } else {
        held = read_record(file, c.number, area);
      }
    });
    if (!c.write) {
      // The form that raises nothing reads the same, and leaves the area as
      // it was where read_record fails.
      Text looked_at(c.area_size, 'x');
      std::size_t looked_at_held = 99;
      const std::int16_t looked_at_failure =
          read_record_failure(file, c.number, looked_at, &looked_at_held);
      EXPECT_EQ(looked_at_failure == 0 ? kNoError : looked_at_failure, c.error);
      EXPECT_BYTES_EQ(c.error == kNoError ? area : Text(c.area_size, 'x'), looked_at);
      EXPECT_EQ(looked_at_held, held);
      // The bytes of the record the file held: from its place to the file's
      // end, at most the area.
      if (c.error == kNoError) {
        const std::uint64_t place =
            static_cast<std::uint64_t>(c.number - 1) * static_cast<std::uint64_t>(c.record_length);
        const std::uint64_t size = c.before ? c.before->size() : 0;
        EXPECT_EQ(held, place < size ? std::min<std::uint64_t>(size - place, c.area_size) : 0U);
      }
    }
    close_record_file(file);
    EXPECT_EQ(failure, c.error);
    EXPECT_EQ(disk.open_handle_count(), 0U);
    if (c.write) {
      EXPECT_BYTES_EQ(c.expected, stored());
    } else {
      if (c.error == kNoError) {
        EXPECT_BYTES_EQ(c.expected, area);
      }
      EXPECT_BYTES_EQ(c.before.value_or(""), stored()) << "a read changed the file";
    }
    // A write is one call at the record's own place: a gap is not written.
    if (c.write && c.error == kNoError) {
      const std::uint64_t place =
          static_cast<std::uint64_t>(c.number - 1) * static_cast<std::uint64_t>(c.record_length);
      const std::vector<WatchedFileSystem::Call> expected = {{"write", place, c.area_size}};
      EXPECT_EQ(disk.calls_of("write"), expected);
    }
    if (c.error != kNoError) {
      EXPECT_TRUE(disk.calls_of("write").empty());
    }
  }
}

TEST_F(FileChannelTest, AFailedReadIsTheSameFailureInBothFormsAndLeavesTheAreaAlone) {
  for (const HostError error : {HostError::kIoError, HostError::kLockViolation}) {
    SCOPED_TRACE(host_error_name(error));
    disk.add_file(kPath, pattern(250));
    std::int16_t raised = 0;
    for (const bool raising : {true, false}) {
      FileChannel channel(disk);
      RecordFile& file = open_record_file(channel, kName, 102);
      disk.fail_operation(disk.operation_count() + 1, error);
      Text area(102, 'x');
      std::size_t held = 99;
      if (raising) {
        raised = error_of([&] { read_record(file, 2, area); });
        EXPECT_GT(raised, 0);
      } else {
        EXPECT_EQ(read_record_failure(file, 2, area, &held), raised);
        EXPECT_EQ(held, 0U);
      }
      EXPECT_BYTES_EQ(Text(102, 'x'), area);
      close_record_file(file);
    }
  }
}

TEST_F(FileChannelTest, FileLength) {
  struct Case {
    const char* label;
    std::optional<std::string> before;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"missing file", std::nullopt, 0},
      {"empty file", "", 0},
      {"250 bytes", pattern(250), 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    disk.remove_file(kPath);
    if (c.before) disk.add_file(kPath, *c.before);
    FileChannel channel(disk);
    RecordFile& file = open_record_file(channel, kName, 102);
    EXPECT_EQ(file_length(file), c.length);
    // The length does not move where records go.
    write_record(file, 1, std::string(102, 'W'));
    EXPECT_EQ(file_length(file), std::max<std::uint32_t>(c.length, 102));
    close_record_file(file);
  }
}

TEST_F(FileChannelTest, LengthBeyond32BitsIsAnOverflow) {
  // A disk that reports one file of 4 GiB.
  class HugeFile : public FakeFileSystem {
   public:
    HostError length(FileHandle, std::uint64_t* length) override {
      *length = std::uint64_t{1} << 32;
      return HostError::kNone;
    }
  } huge;
  huge.add_file(kPath, "");
  FileChannel channel(huge);
  RecordFile& file = open_record_file(channel, kName, 102);
  EXPECT_EQ(error_of([&] { file_length(file); }), error::kOverflow);
  close_record_file(file);
}

}  // namespace
}  // namespace telvix
