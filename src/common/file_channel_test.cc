#include "common/file_channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "common/file_channel_test.h"
#include "common/run_error.h"

namespace telvix {
namespace {

// --- Modes, closed files and the null device ---

TEST_F(FileChannelTest, ModeAndClosedFileErrors) {
  disk.add_file(kPath, "A\r\n");
  disk.add_file("C:\\REC.DAT", pattern(10));
  FileChannel channel(disk);
  Text area(10, 'x');
  struct Case {
    const char* label;
    std::function<void()> call;
    std::int16_t error;
  };
  const Case cases[] = {
      {"at_end on an append file", [&] { at_end(open_append(channel, kName)); },
       error::kBadFileMode},
      {"read_line on an append file", [&] { read_line(open_append(channel, kName)); },
       error::kBadFileMode},
      {"write_line on an input file", [&] { write_line(open_input(channel, kName), "X"); },
       error::kBadFileMode},
      {"read_line on a closed file",
       [&] {
         TextFile& f = open_input(channel, kName);
         close_file(f);
         read_line(f);
       },
       error::kBadFileNameOrNumber},
      {"at_end on a closed file",
       [&] {
         TextFile& f = open_input(channel, kName);
         close_file(f);
         at_end(f);
       },
       error::kBadFileNameOrNumber},
      {"write_line on a closed file",
       [&] {
         TextFile& f = open_append(channel, kName);
         close_file(f);
         write_line(f, "X");
       },
       error::kBadFileNameOrNumber},
      {"closing twice is no error",
       [&] {
         TextFile& f = open_append(channel, kName);
         close_file(f);
         close_file(f);
       },
       kNoError},
      {"read_record on a closed file",
       [&] {
         RecordFile& f = open_record_file(channel, "REC.DAT", 10);
         close_record_file(f);
         read_record(f, 1, area);
       },
       error::kBadFileNameOrNumber},
      {"write_record on a closed file",
       [&] {
         RecordFile& f = open_record_file(channel, "REC.DAT", 10);
         close_record_file(f);
         write_record(f, 1, area);
       },
       error::kBadFileNameOrNumber},
      {"file_length on a closed file",
       [&] {
         RecordFile& f = open_record_file(channel, "REC.DAT", 10);
         close_record_file(f);
         close_record_file(f);
         file_length(f);
       },
       error::kBadFileNameOrNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(error_of(c.call), c.error);
    EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
    EXPECT_EQ(disk.open_handle_count(), 0U);
  }
  EXPECT_EQ(stored(), "A\r\n");
  EXPECT_EQ(area, std::string(10, 'x'));
  EXPECT_EQ(disk.contents("C:\\REC.DAT"), pattern(10));
}

TEST_F(FileChannelTest, NullDeviceNeverReachesTheDisk) {
  for (const char* name : {"NUL", "nul.txt", "C:\\MAIL\\NUL"}) {
    SCOPED_TRACE(name);
    FileChannel channel(disk);
    TextFile& input = open_input(channel, name);
    EXPECT_TRUE(at_end(input));
    EXPECT_EQ(error_of([&] { read_line(input); }), error::kInputPastEnd);
    close_file(input);

    TextFile& output = open_append(channel, name);
    for (int i = 0; i < 20; ++i) write_line(output, k600);
    close_file(output);

    RecordFile& records = open_record_file(channel, name, 102);
    Text area(102, 'x');
    read_record(records, 3, area);
    EXPECT_EQ(area, zeros(102));
    write_record(records, 3, pattern(102));
    EXPECT_EQ(file_length(records), 0U);
    EXPECT_EQ(error_of([&] { read_record(records, 0, area); }), error::kBadRecordNumber);
    close_record_file(records);
  }
  EXPECT_EQ(disk.kinds(), "");
  EXPECT_TRUE(disk.file_paths().empty());
}

TEST_F(FileChannelTest, CloseAllLeavesAnUnfinishedUpdateAsItWas) {
  disk.add_file(kPath, "OLD\r\n");
  disk.add_file("C:\\REC.DAT", pattern(20));
  {
    FileChannel channel(disk);
    write_line(open_append(channel, kName), "NEW");
    RecordFile& record = open_record_file(channel, "REC.DAT", 10);
    write_record(record, 2, std::string(10, 'W'));
    write_record(record, 3, std::string(10, 'X'));
    EXPECT_EQ(disk.open_handle_count(), 2U);
    channel.close_all();
    EXPECT_EQ(disk.open_handle_count(), 0U);
    channel.close_all();  // nothing open: nothing happens
  }
  EXPECT_EQ(stored(), "OLD\r\n");
  EXPECT_EQ(disk.contents("C:\\REC.DAT"), pattern(20));
  EXPECT_EQ(disk.calls_of("write").size(), 3U) << "two records written, the old one put back";
  EXPECT_EQ(disk.sync_count(), 1U) << "the record file put back is synced";
}

TEST_F(FileChannelTest, AFailedPuttingBackIsToldByCloseAll) {
  // The record's sync fails (operation 7), then the write that puts the old
  // bytes back (8): the sync's failure is the report, close_all tells the rest.
  disk.add_file(kPath, pattern(300));
  disk.fail_operation(7, HostError::kIoError);
  disk.fail_operation(8, HostError::kNoSpace);
  FileChannel channel(disk);
  RecordFile& file = open_record_file(channel, kName, 102);
  lock_records(file, 1, 1);
  Text area(102, '\0');
  read_record(file, 1, area);
  write_record(file, 1, std::string(102, 'W'));
  EXPECT_EQ(error_of([&] { close_record_file(file); }), error::kPathFileAccessError);
  EXPECT_EQ(disk.kinds(), "open lock read length read write sync write close");
  EXPECT_EQ(error_of([&] { channel.close_all(); }), error::kDiskFull);
  EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError) << "told once";
  EXPECT_EQ(disk.open_handle_count(), 0U);
  EXPECT_BYTES_EQ(std::string(102, 'W') + pattern(300).substr(102), stored());
}

TEST_F(FileChannelTest, DestructorReleasesWithoutWriting) {
  disk.add_file(kPath, "OLD\r\n");
  disk.add_file("C:\\REC.DAT", "");
  {
    FileChannel channel(disk);
    write_line(open_append(channel, kName), "NEW");
    open_record_file(channel, "REC.DAT", 10);
  }
  EXPECT_EQ(disk.open_handle_count(), 0U);
  EXPECT_EQ(stored(), "OLD\r\n");
  EXPECT_EQ(disk.sync_count(), 0U);
}

// --- Names and lengths refused ---

TEST_F(FileChannelTest, MissingFolderAndBadRecordLength) {
  FileChannel channel(disk);
  EXPECT_EQ(error_of([&] { open_input(channel, "NOWHERE\\X.TXT"); }), error::kPathNotFound);
  EXPECT_EQ(error_of([&] { open_append(channel, "NOWHERE\\X.TXT"); }), error::kPathNotFound);
  EXPECT_EQ(error_of([&] { open_record_file(channel, "NOWHERE\\X.DAT", 10); }),
            error::kPathNotFound);
  for (std::int32_t length : {0, -1, 32768, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(error_of([&] { open_record_file(channel, kName, length); }),
              error::kIllegalFunctionCall);
  }
  EXPECT_EQ(disk.kinds(), "open open open") << "a bad length is refused before the disk is asked";
  EXPECT_TRUE(disk.file_paths().empty());
}

TEST_F(FileChannelTest, NamesGoThroughTheFileNameRule) {
  disk.add_file("C:\\MAIL\\LASTCALL.1", "L");
  disk.set_current_directory('C', {"MAIL"});
  FileChannel channel(disk);
  TextFile& file = open_input(channel, "lastcall1");
  EXPECT_EQ(read_line(file), "L");
  close_file(file);
  // A refused name is carried as it was given; no file is named.
  struct Refusal {
    const char* given;
    std::function<void()> open;
    std::int16_t error;
  };
  const Refusal refusals[] = {
      {"", [&] { open_input(channel, ""); }, error::kBadFileNameOrNumber},
      {"A*.TXT", [&] { open_append(channel, "A*.TXT"); }, error::kBadFileName},
      {"COM1:", [&] { open_record_file(channel, "COM1:", 10); }, error::kDeviceUnavailable},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.given);
    const std::optional<RunError> failure = failure_raised(refusal.open);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number, refusal.error);
    EXPECT_EQ(failure->given_name, refusal.given);
    EXPECT_FALSE(failure->file.has_value());
  }
  EXPECT_EQ(channel.named(), 1U);
}

}  // namespace
}  // namespace telvix
