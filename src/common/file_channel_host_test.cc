#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/file_channel.h"
#include "common/run_error.h"
#include "platform/host_file_system.h"
#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

// The RunError number that `operation` raised, or 0.
template <typename Operation>
std::int16_t error_of(Operation operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.number;
  }
  return 0;
}

// Text and record files on the host's own file system: names, drives, the
// null device, and the host's refusals as RunErrors.
using FileChannelOnHostTest = HostFolderFixture;

TEST_F(FileChannelOnHostTest, WorksFromLongLowerCaseWorkingDirectoryWithBlanks) {
  const std::string home = "my mail folder with blanks";
  make_folder(home);
  make_folder(home + "/logs");
  make_file(home + "/telvix.dat", "FIRST\r\nSECOND\r\n");
  make_file("sibling.txt", "UP\r\n");
  auto fs = make_fs("", at(home));
  FileChannel channel(*fs);

  TextFile& table = open_input(channel, "TELVIX.DAT");
  EXPECT_EQ(read_line(table), "FIRST");
  close_file(table);
  TextFile& up = open_input(channel, "..\\SIBLING.TXT");
  EXPECT_EQ(read_line(up), "UP");
  close_file(up);
  // A host absolute path serves as a name from the root.
  TextFile& absolute = open_input(channel, at(home + "/telvix.dat"));
  EXPECT_EQ(read_line(absolute), "FIRST");
  close_file(absolute);

  TextFile& log = open_append(channel, "logs\\fd.log");
  write_line(log, "CALL");
  close_file(log);
  EXPECT_EQ(entries_of(home + "/logs"), std::vector<std::string>{"FD.LOG"});
  EXPECT_EQ(contents_of(home + "/logs/FD.LOG"), "CALL\r\n");

  RecordFile& record = open_record_file(channel, "verylongname", 4);
  write_record(record, 1, "ABCD");
  close_record_file(record);
  EXPECT_EQ(contents_of(home + "/VERYLONG.NAM"), "ABCD");
}

TEST_F(FileChannelOnHostTest, MapsDrivesToFolders) {
  make_folder("c");
  make_folder("d");
  make_folder("d/Logs");
  make_file("c/telvix.dat", "TABLE\r\n");
  auto fs = make_fs("C=" + at("c") + ";D=" + at("d"), at("c"));
  FileChannel channel(*fs);

  TextFile& table = open_input(channel, "TELVIX.DAT");
  EXPECT_EQ(read_line(table), "TABLE");
  close_file(table);
  TextFile& log = open_append(channel, "D:\\LOGS\\FD.LOG");
  write_line(log, "LINE");
  close_file(log);
  EXPECT_EQ(contents_of("d/Logs/FD.LOG"), "LINE\r\n");
  // Root-relative names stay on their drive.
  TextFile& same = open_input(channel, "\\TELVIX.DAT");
  EXPECT_EQ(read_line(same), "TABLE");
  close_file(same);

  EXPECT_EQ(error_of([&] { open_input(channel, "Q:\\X"); }), error::kDeviceUnavailable);
  EXPECT_EQ(error_of([&] { open_input(channel, "Q:X"); }), error::kDeviceUnavailable);
  EXPECT_EQ(error_of([&] { open_record_file(channel, "E:\\LASTCALL.1", 224); }),
            error::kDeviceUnavailable);
}

TEST_F(FileChannelOnHostTest, NullDeviceReadsEmptyAndTakesWrites) {
  make_folder("logs");
  auto fs = make_fs("", root_);
  FileChannel channel(*fs);

  TextFile& input = open_input(channel, "NUL");
  EXPECT_TRUE(at_end(input));
  close_file(input);
  TextFile& log = open_append(channel, "LOGS\\nul.txt");
  write_line(log, std::string(2000, 'x'));
  close_file(log);
  RecordFile& record = open_record_file(channel, "NUL", 8);
  write_record(record, 1, "ABCDEFGH");
  Text area(8, 'z');
  read_record(record, 1, area);
  EXPECT_EQ(area, std::string(8, '\0'));
  close_record_file(record);
  EXPECT_TRUE(entries_of("logs").empty());
  EXPECT_FALSE(std::filesystem::exists(at("NUL")));
}

TEST_F(FileChannelOnHostTest, ReportsHostFaultsAsRunErrors) {
  make_folder("data");
  make_folder("data/outbound.his");
  make_file("data/lastcall.1", "RECORD");
  ::chmod(at("data/lastcall.1").c_str(), 0444);
  auto fs = make_fs("", at("data"));
  FileChannel channel(*fs);

  struct Case {
    const char* what;
    std::function<void()> operation;
    std::int16_t error;
  };
  const Case cases[] = {
      {"missing file read", [&] { open_input(channel, "MISSING.TXT"); }, error::kFileNotFound},
      {"missing folder read", [&] { open_input(channel, "NOSUCH\\X.TXT"); }, error::kPathNotFound},
      {"missing folder record", [&] { open_record_file(channel, "NOSUCH\\X", 102); },
       error::kPathNotFound},
      {"missing folder append", [&] { open_append(channel, "NOSUCH\\X.LOG"); },
       error::kPathNotFound},
      {"folder read", [&] { open_input(channel, "OUTBOUND.HIS"); }, error::kPathFileAccessError},
      {"folder record", [&] { open_record_file(channel, "OUTBOUND.HIS", 102); },
       error::kPathFileAccessError},
      {"folder append", [&] { open_append(channel, "OUTBOUND.HIS"); }, error::kPathFileAccessError},
      {"read-only record", [&] { open_record_file(channel, "LASTCALL.1", 224); },
       error::kPathFileAccessError},
      {"read-only append", [&] { open_append(channel, "LASTCALL.1"); },
       error::kPathFileAccessError},
      {"read-only read", [&] { close_file(open_input(channel, "LASTCALL.1")); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.operation), c.error) << c.what;
  channel.close_all();
  EXPECT_EQ(contents_of("data/lastcall.1"), "RECORD");
  EXPECT_EQ(entries_of("data"), (std::vector<std::string>{"lastcall.1", "outbound.his"}));
}

TEST_F(FileChannelOnHostTest, OnlyRegularFilesAreReadOrWritten) {
  make_file("real.log", "REAL\r\n");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(at("folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink(at("real.log").c_str(), at("link.log").c_str()), 0);
  auto fs = make_fs("C=" + root_ + ";D=/dev", root_);
  FileChannel channel(*fs);
  struct Case {
    const char* name;
    std::int16_t error;
  };
  // A FIFO without a writer and /dev/zero would hold a read up for ever.
  const Case cases[] = {
      {"FIFO", error::kPathFileAccessError},
      {"D:\\ZERO", error::kPathFileAccessError},
      {"D:\\FULL", error::kPathFileAccessError},
      {"FOLDER", error::kPathFileAccessError},
      {"LINK.LOG", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] {
                TextFile& file = open_input(channel, c.name);
                while (!at_end(file)) read_line(file);
                close_file(file);
              }),
              c.error);
    EXPECT_EQ(error_of([&] {
                TextFile& file = open_append(channel, c.name);
                write_line(file, "NEW");
                close_file(file);
              }),
              c.error);
    EXPECT_EQ(error_of([&] {
                RecordFile& file = open_record_file(channel, c.name, 224);
                write_record(file, 1, Text(224, 'R'));
                close_record_file(file);
              }),
              c.error);
    channel.close_all();
  }
  EXPECT_EQ(contents_of("real.log"), std::string(224, 'R'));
  EXPECT_EQ(entries_of(""), (std::vector<std::string>{"fifo", "folder", "link.log", "real.log"}));
}

TEST_F(FileChannelOnHostTest, SmallDiskRunsOutOfSpaceAndEntries) {
  if (!mount_small_disk("small", "size=64k") || !mount_small_disk("few", "size=64k,nr_inodes=2")) {
    GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  }
  auto fs = make_fs("", root_);
  FileChannel channel(*fs);
  EXPECT_EQ(error_of([&] {
              TextFile& log = open_append(channel, "SMALL\\BIG.LOG");
              for (int i = 0; i < 200; ++i) write_line(log, std::string(600, 'x'));
              close_file(log);
            }),
            error::kDiskFull);
  channel.close_all();
  // The root takes one inode, the first file the other; a second file finds
  // no room for its entry.
  EXPECT_EQ(error_of([&] { close_file(open_append(channel, "FEW\\FIRST.LOG")); }), 0);
  EXPECT_EQ(error_of([&] { open_append(channel, "FEW\\SECOND.LOG"); }), error::kTooManyFiles);
  EXPECT_EQ(error_of([&] { open_record_file(channel, "FEW\\LASTCALL.1", 224); }),
            error::kTooManyFiles);
  EXPECT_EQ(entries_of("few"), std::vector<std::string>{"FIRST.LOG"});
}

}  // namespace
}  // namespace telvix
