#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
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

// A RunError of the line rules in one line: its number, the line it stands
// on, its file, and for a line too long the limit it passed.
std::string told(const std::optional<RunError>& failure) {
  if (!failure) return "no failure";
  std::string text = "error " + std::to_string(failure->number) + " at line " +
                     std::to_string(failure->line) + " of " +
                     (failure->file ? failure->file->text : "(none)");
  if (failure->value.field == ValueField::kLineLength) {
    text += ", " + std::to_string(static_cast<long>(failure->value.value)) + " bytes past " +
            std::to_string(static_cast<long>(failure->value.limit));
  }
  return text;
}

// Every way of taking lines refuses the same line with the same facts: read
// by blocks, held whole and taken one by one or all together, and over bytes
// in memory (where no line is asked for past the end).
TEST_F(FileChannelTest, ALineTheRulesRefuseFailsAlikeEveryWay) {
  const std::string too_long(32767, 'y');
  const std::string longest(32766, 'y');
  const std::string past = " bytes past 32766";
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<Text> lines;  // those before the failure
    std::string failure;      // as told() tells it, reading on past the last line
  };
  const Case cases[] = {
      {"a line too long",
       "A\r\n" + too_long + "\r\nB\r\n",
       {"A"},
       "error 5 at line 2 of C:\\TEST.TXT, 32767" + past},
      {"LFs in a line count",
       std::string(32760, 'y') + "\n\n\n\n\n\n\n\r\n",
       {},
       "error 5 at line 1 of C:\\TEST.TXT, 32767" + past},
      {"a last line too long, without its end",
       "A\r\nB\r\n" + too_long,
       {"A", "B"},
       "error 5 at line 3 of C:\\TEST.TXT, 32767" + past},
      {"the longest line", longest + "\r\nB", {longest, "B"}, "error 62 at line 3 of C:\\TEST.TXT"},
      {"NULs do not count",
       "A\r\n" + std::string(40000, '\0') + longest + "\r\n",
       {"A", longest},
       "error 62 at line 3 of C:\\TEST.TXT"},
      {"no data", "", {}, "error 62 at line 1 of C:\\TEST.TXT"},
  };
  with_each_vector_width([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      const bool past_the_end = c.failure.starts_with("error 62");
      for (const std::size_t block : {std::size_t{7}, std::size_t{512}}) {
        SCOPED_TRACE("read by blocks of " + std::to_string(block));
        disk.remove_file(kPath);
        disk.add_file(kPath, c.bytes);
        FileChannel channel(disk, block);
        TextFile& file = open_input(channel, kName);
        std::vector<Text> lines;
        const std::optional<RunError> failure = failure_raised([&] {
          for (;;) lines.push_back(read_line(file));
        });
        EXPECT_EQ(dump_lines(lines), dump_lines(c.lines));
        EXPECT_EQ(told(failure), c.failure);
        close_file(file);
      }
      for (const bool may_map : {false, true}) {
        SCOPED_TRACE(may_map ? "mapped" : "read whole");
        disk.remove_file(kPath);
        disk.add_file(kPath, c.bytes);
        disk.set_maps_files(may_map);
        FileChannel channel(disk);
        TextFile& file = open_input(channel, kName);
        hold_whole(file, may_map);
        std::vector<Text> lines;
        const std::optional<RunError> failure = failure_raised([&] {
          for (;;) lines.emplace_back(take_line(file));
        });
        EXPECT_EQ(dump_lines(lines), dump_lines(c.lines));
        EXPECT_EQ(told(failure), c.failure);
        close_file(file);

        // Taking them all ends well past the last line, if there is one.
        disk.remove_file(kPath);
        disk.add_file(kPath, c.bytes);
        FileChannel again(disk);
        TextFile& whole = open_input(again, kName);
        hold_whole(whole, may_map);
        std::vector<std::string_view> views;
        BlockMarks marks;
        const std::optional<RunError> every =
            failure_raised([&] { take_every_line(whole, views, 100, '.', marks); });
        EXPECT_EQ(told(every), past_the_end && !c.lines.empty() ? "no failure" : c.failure);
        close_file(whole);
      }
      // In memory.
      std::string bytes = c.bytes;
      DosName name;
      name.text = kPath;
      HeldLines held(bytes.data(), bytes.size(), name);
      std::vector<Text> lines;
      std::optional<RunError> failure;
      while (!held.at_end()) {
        RunError refused;
        const std::optional<std::string_view> line = held.next(&refused);
        if (!line) {
          failure = refused;
          break;
        }
        lines.emplace_back(*line);
      }
      EXPECT_EQ(dump_lines(lines), dump_lines(c.lines)) << "in memory";
      EXPECT_EQ(told(failure), past_the_end ? "no failure" : c.failure) << "in memory";
    }
  });
}

}  // namespace
}  // namespace telvix
