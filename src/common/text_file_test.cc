#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/file_channel.h"
#include "common/file_channel_test.h"
#include "common/run_error.h"

namespace telvix {
namespace {

using namespace std::string_literals;

// --- Reading lines ---

struct ReadCase {
  const char* label;
  std::string bytes;
  std::vector<Text> lines;
  std::int16_t error = error::kInputPastEnd;  // what the read after the lines raises
};

const std::string kLongest(32766, 'y');

const ReadCase kReadCases[] = {
    {"empty file", "", {}},
    {"only the mark", "\x1A", {}},
    {"the mark first, bytes behind it",
     "\x1A"
     "A\r\nB\r\n",
     {}},
    {"CR LF lines, the last without a line end", "A\r\nB", {"A", "B"}},
    {"CR LF lines", "A\r\nB\r\n", {"A", "B"}},
    {"CR alone ends a line", "A\rB\r", {"A", "B"}},
    {"CR then another byte starts the next line", "A\rBC\r\n", {"A", "BC"}},
    {"CR CR LF: an empty line", "A\r\r\nB", {"A", "", "B"}},
    {"two line ends in a row", "A\r\n\r\nB\r\n", {"A", "", "B"}},
    {"just a line end", "\r\n", {""}},
    {"LF goes into the line", "A\nB\r\n", {"A\nB"}},
    {"LF CR LF inside a line", "A\n\r\nB\r\nC", {"A\n\r\nB", "C"}},
    {"LF LF CR: the CR is ordinary", "A\n\n\rB\r\n", {"A\n\n\rB"}},
    {"CR after LF then CR ends", "A\n\r\rB", {"A\n\r", "B"}},
    {"LF-only file is one line", "A\nB\nC\n", {"A\nB\nC\n"}},
    {"LF CR at the very end", "A\n\r", {"A\n\r"}},
    {"NUL is dropped", "A\0B\r\n"s, {"AB"}},
    {"NUL alone is an empty line", "\0"s, {""}},
    {"NUL between LF and CR: the CR ends the line", "A\n\0\rB"s, {"A\n", "B"}},
    {"blanks, tabs, commas, quotes, high bytes",
     " a,\t\"b\" \xFF\x80\r\n",
     {" a,\t\"b\" \xFF\x80"}},
    {"control bytes stay", "\x01\x1B\x7F\r\n", {"\x01\x1B\x7F"}},
    {"tab and control bytes, then a NUL, in one word",
     "ab\t\x01\x1F"
     "c\0d\x7F\xA0\x9A"
     "e\r\n"s,
     {"ab\t\x01\x1F"
      "cd\x7F\xA0\x9A"
      "e"}},
    {"a NUL deep in a long run",
     std::string(45, 'g') + "\0"s + std::string(40, 'h') + "\r\n",
     {std::string(45, 'g') + std::string(40, 'h')}},
    {"mark after a line end",
     "A\r\n\x1A"
     "B\r\n",
     {"A"}},
    {"mark inside a line",
     "AB\x1A"
     "CD\r\nE",
     {"AB"}},
    {"mark between CR and LF", "A\r\x1A\nB", {"A"}},
    {"mark after LF", "A\n\x1A", {"A\n"}},
    {"a line of 600", k600 + "\r\n" + "next", {k600, "next"}},
    {"a line of 32766", kLongest + "\r\nZ", {kLongest, "Z"}},
    {"a line of 32766 ending the file", kLongest, {kLongest}},
    {"a line of 32767", kLongest + "y", {}, error::kIllegalFunctionCall},
    {"a line of 32767 after NULs dropped", "\0\0"s + kLongest + "\r\n", {kLongest}},
    {"mark at a block boundary",
     std::string(510, 'b') + "\r\n\x1A"
                             "more",
     {std::string(510, 'b')}},
    {"mark first in the second block", std::string(512, 'c') + "\x1A", {std::string(512, 'c')}},
    {"CR last of a block, LF first of the next",
     std::string(511, 'd') + "\r\nE",
     {std::string(511, 'd'), "E"}},
    {"LF last of a block, CR first of the next",
     std::string(511, 'e') + "\n\rF\r\n",
     {std::string(511, 'e') + "\n\rF"}},
    {"CR last of a block, mark next", std::string(511, 'f') + "\r\x1A", {std::string(511, 'f')}},
};

TEST_F(FileChannelTest, ReadLineTable) {
  for (const ReadCase& c : kReadCases) {
    for (std::size_t block :
         {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{512}, std::size_t{65536}}) {
      for (bool probe : {false, true}) {
        SCOPED_TRACE(std::string(c.label) + ", blocks of " + std::to_string(block) +
                     (probe ? ", at_end asked" : ""));
        const Reading reading = read_all(c.bytes, block, probe);
        EXPECT_EQ(dump_lines(reading.lines), dump_lines(c.lines));
        EXPECT_EQ(reading.error, c.error);
        if (probe) {
          // at_end is true exactly when no line is left.
          const std::string expected =
              std::string(c.lines.size(), 'F') + (c.error == error::kInputPastEnd ? "T" : "F");
          EXPECT_EQ(reading.at_end_answers, expected);
        }
      }
    }
  }
}

TEST_F(FileChannelTest, ControlBytesAtEveryPlaceOfARun) {
  // Ordinary bytes of every kind, control characters and high bytes among
  // them, with one line-control byte put at each place in turn.
  const std::string ordinary =
      "ab\t\x1F \x80\xFF\xA0"
      "cdefgh\x7F\x01\x19!ijklmnopqr";
  for (std::size_t at = 0; at <= ordinary.size(); ++at) {
    const std::string head = ordinary.substr(0, at);
    const std::string tail = ordinary.substr(at);
    struct Case {
      char control;
      std::vector<Text> lines;
    };
    const Case cases[] = {
        {'\r', {head, tail}},
        {'\n', {head + "\n" + tail}},
        {'\0', {head + tail}},
        {'\x1A', {head}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE("byte " + dump(std::string(1, c.control)) + " at " + std::to_string(at));
      std::vector<Text> expected;
      for (const Text& line : c.lines) {
        if (!line.empty() || &line != &c.lines.back()) expected.push_back(line);
      }
      const Reading reading = read_all(head + c.control + tail, 512, false);
      EXPECT_EQ(dump_lines(reading.lines), dump_lines(expected));
      EXPECT_EQ(reading.error, error::kInputPastEnd);
    }
  }
}

TEST_F(FileChannelTest, ReadsWholeBlocksAndAtEndCostsNothingWhileBytesRemain) {
  std::string bytes;
  while (bytes.size() < 2000) bytes += pattern(38) + "\r\n";  // 40 bytes a line
  bytes.resize(2000);
  disk.add_file(kPath, bytes);
  FileChannel channel(disk, 512);
  TextFile& file = open_input(channel, kName);
  std::size_t lines = 0;
  while (!at_end(file)) {
    const std::size_t before = disk.operation_count();
    EXPECT_FALSE(at_end(file));
    read_line(file);
    ++lines;
    // A read happens only when a line runs into the next block.
    EXPECT_LE(disk.operation_count() - before, 1U);
  }
  close_file(file);
  EXPECT_EQ(lines, 50U);
  const std::vector<WatchedFileSystem::Call> expected = {{"read", 0, 512},
                                                         {"read", 512, 512},
                                                         {"read", 1024, 512},
                                                         {"read", 1536, 512},
                                                         {"read", 2000, 512}};
  EXPECT_EQ(disk.calls_of("read"), expected);
  EXPECT_EQ(disk.kinds(), "open read read read read read close");
}

TEST_F(FileChannelTest, ReadBlockFollowsTheChannel) {
  disk.add_file(kPath, "ABCDEFGHIJ\r\n");
  FileChannel channel(disk, 5);
  TextFile& file = open_input(channel, kName);
  EXPECT_EQ(read_line(file), "ABCDEFGHIJ");
  EXPECT_TRUE(at_end(file));
  close_file(file);
  const std::vector<WatchedFileSystem::Call> expected = {
      {"read", 0, 5}, {"read", 5, 5}, {"read", 10, 5}, {"read", 12, 5}};
  EXPECT_EQ(disk.calls_of("read"), expected);
}

// --- Appending lines ---

struct AppendCase {
  const char* label;
  std::optional<std::string> before;
  std::vector<Text> lines;
  std::string after;
};

const std::string kFar = "OLD\x1A" + std::string(299, 'x');  // mark 300 bytes before the end

const AppendCase kAppendCases[] = {
    {"missing file is created", std::nullopt, {"NEW"}, "NEW\r\n"},
    {"empty file", "", {"NEW"}, "NEW\r\n"},
    {"after the last byte", "OLD\r\n", {"NEW"}, "OLD\r\nNEW\r\n"},
    {"mark as the last byte is overwritten", "OLD\r\n\x1A", {"NEW"}, "OLD\r\nNEW\r\n"},
    {"only a mark", "\x1A", {"NEW"}, "NEW\r\n"},
    {"mark 300 bytes before the end is not looked for", kFar, {"NEW"}, kFar + "NEW\r\n"},
    {"mark exactly 128 bytes before the end", "A\x1A" + std::string(127, 'x'), {"NEW"}, "ANEW\r\n"},
    {"mark 129 bytes before the end",
     "\x1A" + std::string(128, 'x'),
     {"NEW"},
     "\x1A" + std::string(128, 'x') + "NEW\r\n"},
    {"bytes behind the mark are cut off",
     "OLD\r\n\x1A"
     "stale\r\nlines\r\n",
     {"NEW"},
     "OLD\r\nNEW\r\n"},
    {"new text runs past the old end",
     "OLD\x1A"
     "xy",
     {"NEW"},
     "OLDNEW\r\n"},
    {"new text ends at the old end",
     "OLD\x1A"
     "xyzw",
     {"NEW"},
     "OLDNEW\r\n"},
    {"the first of two marks",
     "A\x1A"
     "B\x1A"
     "C",
     {"NEW"},
     "ANEW\r\n"},
    {"nothing written leaves the file alone",
     "OLD\x1A"
     "tail",
     {},
     "OLD\x1A"
     "tail"},
    {"empty text is a line end", "OLD\r\n", {"", "B"}, "OLD\r\n\r\nB\r\n"},
    {"bytes go as they are", "", {"\x1A\0\r\n\xFF"s}, "\x1A\0\r\n\xFF\r\n"s},
    {"a line longer than the buffer", "", {k600}, k600 + "\r\n"},
};

TEST_F(FileChannelTest, AppendTable) {
  for (const AppendCase& c : kAppendCases) {
    SCOPED_TRACE(c.label);
    EXPECT_BYTES_EQ(c.after, append(c.before, c.lines));
  }
}

TEST_F(FileChannelTest, AppendLooksOnlyAtTheLast128Bytes) {
  disk.add_file(kPath, pattern(1000));
  FileChannel channel(disk);
  close_file(open_append(channel, kName));
  const std::vector<WatchedFileSystem::Call> expected = {{"read", 872, 128}};
  EXPECT_EQ(disk.calls_of("read"), expected);
  EXPECT_EQ(disk.kinds(), "open lock length read close");
  EXPECT_EQ(disk.sync_count(), 0U);
  EXPECT_EQ(stored(), pattern(1000));
}

TEST_F(FileChannelTest, LinesGoToTheFileTogetherAtClose) {
  struct Case {
    const char* label;
    std::optional<std::string> before;
    std::vector<Text> lines;
    std::string kinds;  // of the whole append
    std::vector<WatchedFileSystem::Call> cut_reserve_write;
  };
  const Text longer = pattern(2000);
  const Case cases[] = {
      {"lines of every length",
       "OLD\r\n",
       {pattern(100), "", longer, pattern(509), pattern(510)},
       "open lock length read reserve write sync close",
       {{"reserve", 5, 3129}, {"write", 5, 3129}}},
      {"a file created",
       std::nullopt,
       {"NEW"},
       "open create open lock length reserve write sync syncfolder close",
       {{"reserve", 0, 5}, {"write", 0, 5}}},
      {"cut at the mark first",
       "OLD\x1A"
       "hidden",
       {"NEW"},
       "open lock length read truncate reserve write sync close",
       {{"truncate", 3, 0}, {"reserve", 3, 5}, {"write", 3, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WatchedFileSystem fresh;
    if (c.before) fresh.add_file(kPath, *c.before);
    FileChannel channel(fresh);
    TextFile& file = open_append(channel, kName);
    std::string all;
    for (const Text& line : c.lines) {
      write_line(file, line);
      all += line + "\r\n";
    }
    EXPECT_BYTES_EQ(c.before.value_or(""), fresh.contents(kPath).value_or("<no file>"))
        << "nothing reaches the file before it is closed";
    close_file(file);
    const std::string old = c.before.value_or("");
    EXPECT_BYTES_EQ(old.substr(0, std::min(old.find('\x1A'), old.size())) + all,
                    fresh.contents(kPath).value_or("<no file>"));
    EXPECT_EQ(fresh.kinds(), c.kinds);
    std::vector<WatchedFileSystem::Call> changes;
    for (const auto& call : fresh.calls) {
      if (call.kind == "truncate" || call.kind == "reserve" || call.kind == "write") {
        changes.push_back(call);
      }
    }
    EXPECT_EQ(changes, c.cut_reserve_write);
  }
}

}  // namespace
}  // namespace telvix
