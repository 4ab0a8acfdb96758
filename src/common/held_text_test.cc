#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_scan.h"
#include "common/file_channel.h"
#include "common/file_channel_test.h"
#include "common/run_error.h"

namespace telvix {
namespace {

using namespace std::string_literals;

// What take_every_line made of a file held whole: the lines kept, their
// count, and the error that stopped it.
struct Taken {
  std::vector<Text> lines;
  std::uint64_t count = 0;
  int error = kNoError;
};

Taken take_all(FakeFileSystem& disk, const std::string& bytes, bool may_map, std::size_t keep) {
  disk.remove_file(kPath);
  disk.add_file(kPath, bytes);
  FileChannel channel(disk);
  TextFile& file = open_input(channel, kName);
  Taken taken;
  std::vector<std::string_view> views;
  taken.error = error_of([&] {
    hold_whole(file, may_map);
    BlockMarks marks;
    taken.count = take_every_line(file, views, keep, '.', marks);
  });
  for (std::string_view view : views) taken.lines.emplace_back(view);
  close_file(file);
  return taken;
}

// Lines of every length around the 64 bytes the vector scan takes at a time,
// each with one of the bytes that the line rules look at put somewhere in it,
// so that the fast path meets them in every place of a chunk.
std::vector<std::string> mixed_files() {
  std::vector<std::string> files;
  for (const std::string& odd : {"\0"s, "\n"s, "\r"s, "\n\r"s, "\x1A"s, "\t\x01"s}) {
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{31}, std::size_t{62},
                           std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{127}}) {
      std::string bytes;
      for (std::size_t length = 0; length < 140; length += 7) {
        bytes += pattern(length) + "\r\n";
        if (length == 63) bytes += "\r";  // a CR that ends an empty line
      }
      bytes.insert(at * 3 % bytes.size(), odd);
      files.push_back(bytes);
      files.push_back(bytes + pattern(70));  // the last line without a line end
    }
  }
  return files;
}

// The lines of a file held whole are the lines that read_line reads from it,
// whether the file is mapped or read in one piece, with either vector width.
TEST_F(FileChannelTest, TakeEveryLineMatchesReadLine) {
  std::vector<std::string> files = mixed_files();
  files.push_back(std::string(32766, 'y') + "\r\n" + std::string(100, 'z'));
  files.push_back("A\r\n" + std::string(32767, 'y') + "\r\n");  // a line too long
  files.push_back(std::string(200, '\0') + "A\r\n" + std::string(64, '\0'));
  files.push_back("");
  with_each_vector_width([&] {
    for (const std::string& bytes : files) {
      disk.remove_file(kPath);
      const Reading reading = read_all(bytes, 512, false);
      for (bool may_map : {false, true}) {
        SCOPED_TRACE(dump(bytes) + (may_map ? ", mapped" : ", read whole"));
        disk.set_maps_files(may_map);
        const Taken taken = take_all(disk, bytes, may_map, 1000);
        // Reading ends past the last line; taking every line ends there
        // without an error, unless there was no line to take.
        const bool ends_well = reading.error == error::kInputPastEnd && !reading.lines.empty();
        EXPECT_EQ(taken.error, ends_well ? kNoError : reading.error);
        if (!ends_well) continue;
        EXPECT_EQ(dump_lines(taken.lines), dump_lines(reading.lines));
        EXPECT_EQ(taken.count, reading.lines.size());
      }
    }
  });
}

// Every dot of every line taken, where it stands once the line's NULs are
// dropped, lies in a block that take_every_line marked; in a file without
// dots no block is marked. Mapped or read whole, with either vector width.
TEST_F(FileChannelTest, TakeEveryLineMarksTheBlocksWhereTheLinesDotsStand) {
  std::vector<std::string> files;
  for (std::string bytes : mixed_files()) {
    files.push_back(bytes);
    for (std::size_t at = 5; at < bytes.size(); at += 37) bytes.insert(at, ".");
    files.push_back(bytes);
  }
  // Dots that the NULs before them move into an earlier block.
  for (const std::size_t nuls : {1U, 63U, 64U, 65U, 200U}) {
    files.push_back(pattern(150) + zeros(nuls) + pattern(10) + "." + pattern(300) + "\r\n" +
                    zeros(nuls) + pattern(70) + ".\r\n" + pattern(1000) + "." + zeros(nuls));
  }
  with_each_vector_width([&] {
    for (const std::string& bytes : files) {
      const bool has_dots = bytes.find('.') != std::string::npos;
      for (bool may_map : {false, true}) {
        SCOPED_TRACE(dump(bytes) + (may_map ? ", mapped" : ", read whole"));
        disk.remove_file(kPath);
        disk.add_file(kPath, bytes);
        disk.set_maps_files(may_map);
        FileChannel channel(disk);
        TextFile& file = open_input(channel, kName);
        hold_whole(file, may_map);
        std::vector<std::string_view> lines;
        BlockMarks marks;
        // A file without data fails as take_line does (the test above).
        if (error_of([&] { take_every_line(file, lines, 1000, '.', marks); }) != kNoError) {
          close_file(file);
          continue;
        }
        for (std::size_t n = 0; n < lines.size(); ++n) {
          const char* const begin = lines[n].data();
          const char* const end = begin + lines[n].size();
          const char* stretch_end = nullptr;
          if (!has_dots) {
            EXPECT_EQ(marks.marked_stretch(begin, end, &stretch_end), end) << "line " << n;
          }
          for (const char* at = begin; at != end; ++at) {
            if (*at != '.') continue;
            EXPECT_EQ(marks.marked_stretch(at, at + 1, &stretch_end), at)
                << "line " << n << ", the dot at " << at - begin;
          }
        }
        close_file(file);
      }
    }
  });
}

TEST_F(FileChannelTest, TakeEveryLineKeepsTheFirstLinesAndCountsThemAll) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += pattern(static_cast<std::size_t>(i % 90)) + "\r\n";
  for (std::size_t keep :
       {std::size_t{0}, std::size_t{1}, std::size_t{299}, std::size_t{300}, std::size_t{301}}) {
    SCOPED_TRACE(keep);
    const Taken taken = take_all(disk, bytes, false, keep);
    EXPECT_EQ(taken.error, kNoError);
    EXPECT_EQ(taken.count, 300U);
    ASSERT_EQ(taken.lines.size(), std::min<std::size_t>(keep, 300));
    for (std::size_t i = 0; i < taken.lines.size(); ++i) {
      EXPECT_EQ(taken.lines[i], pattern(i % 90));
    }
  }
}

TEST_F(FileChannelTest, LinesOutliveTheFileThroughReleaseHeld) {
  disk.add_file(kPath, "A\0B\r\nC\r\n"s);
  disk.set_maps_files(true);
  HeldText held;
  std::string_view first;
  std::string_view second;
  {
    FileChannel channel(disk);
    TextFile& file = open_input(channel, kName);
    EXPECT_EQ(error_of([&] { take_line(file); }), error::kBadFileMode) << "not held whole";
    hold_whole(file);
    first = take_line(file);
    second = take_line(file);
    EXPECT_TRUE(at_end(file));
    EXPECT_EQ(error_of([&] { take_line(file); }), error::kInputPastEnd);
    EXPECT_TRUE(held_intact(file));
    held = release_held(file);
    close_file(file);
  }
  EXPECT_EQ(disk.map_count(), 1U);
  EXPECT_EQ(first, "AB");
  EXPECT_EQ(second, "C");
  EXPECT_EQ(disk.contents(kPath), "A\0B\r\nC\r\n"s) << "the file itself is never written";
}

TEST_F(FileChannelTest, AMappedFileCutShortIsNoLongerIntact) {
  disk.add_file(kPath, "A\r\nB\r\n");
  disk.set_maps_files(true);
  disk.change_after_next_map("A\r\n", false);
  FileChannel channel(disk);
  TextFile& file = open_input(channel, kName);
  hold_whole(file);
  EXPECT_FALSE(held_intact(file));
  close_file(file);
}

}  // namespace
}  // namespace telvix
