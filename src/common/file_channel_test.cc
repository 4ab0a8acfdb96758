#include "common/file_channel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "testing/fake_file_system.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

using namespace std::string_literals;

constexpr int kNoError = -1;

// The lines one per row, each as a byte dump.
std::string dump_lines(const std::vector<Text>& lines) {
  std::string out;
  for (const Text& line : lines) out += "[" + dump(line) + "]\n";
  return out;
}

// Bytes that show where they came from: byte i is 'a' + i % 26.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

std::string zeros(std::size_t size) { return std::string(size, '\0'); }

// The fake disk, with a log of every call the channel makes: its kind and,
// for reads, writes and cuts, the position and size.
class WatchedFileSystem : public FakeFileSystem {
 public:
  struct Call {
    std::string kind;
    std::uint64_t offset = 0;
    std::size_t size = 0;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;

  // The kinds of the calls so far, separated by blanks.
  std::string kinds() const {
    std::string out;
    for (const Call& call : calls) out += (out.empty() ? "" : " ") + call.kind;
    return out;
  }
  std::vector<Call> calls_of(const std::string& kind) const {
    std::vector<Call> found;
    for (const Call& call : calls) {
      if (call.kind == kind) found.push_back(call);
    }
    return found;
  }

  HostError open(const DosName& name, Access access, FileHandle* handle) override {
    calls.push_back({"open"});
    return FakeFileSystem::open(name, access, handle);
  }
  HostError create(const DosName& name) override {
    calls.push_back({"create"});
    return FakeFileSystem::create(name);
  }
  HostError read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 std::size_t* got) override {
    calls.push_back({"read", offset, size});
    return FakeFileSystem::read(handle, offset, buffer, size, got);
  }
  HostError write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t* written) override {
    calls.push_back({"write", offset, size});
    return FakeFileSystem::write(handle, offset, data, size, written);
  }
  HostError length(FileHandle handle, std::uint64_t* length) override {
    calls.push_back({"length"});
    return FakeFileSystem::length(handle, length);
  }
  HostError truncate(FileHandle handle, std::uint64_t length) override {
    calls.push_back({"truncate", length});
    return FakeFileSystem::truncate(handle, length);
  }
  HostError sync(FileHandle handle) override {
    calls.push_back({"sync"});
    return FakeFileSystem::sync(handle);
  }
  HostError close(FileHandle handle) override {
    calls.push_back({"close"});
    return FakeFileSystem::close(handle);
  }
  HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    calls.push_back({"lock", offset, static_cast<std::size_t>(length)});
    return FakeFileSystem::lock(handle, offset, length);
  }
  HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    calls.push_back({"reserve", offset, static_cast<std::size_t>(length)});
    return reserves ? FakeFileSystem::reserve(handle, offset, length) : HostError::kNone;
  }
  HostError sync_folder(const DosName& name) override {
    calls.push_back({"syncfolder"});
    return FakeFileSystem::sync_folder(name);
  }

  // false: a file system that cannot reserve room, so that only the write
  // finds the disk full.
  bool reserves = true;
};

std::ostream& operator<<(std::ostream& out, const WatchedFileSystem::Call& call) {
  return out << call.kind << "(" << call.offset << ", " << call.size << ")";
}

const char kName[] = "test.txt";
const char kPath[] = "C:\\TEST.TXT";

// Every host error but kNone, in the order of the tables below.
constexpr std::array<HostError, 7> kHostErrors = {
    HostError::kFileNotFound,  HostError::kPathNotFound,  HostError::kAccessDenied,
    HostError::kLockViolation, HostError::kDirectoryFull, HostError::kNoSpace,
    HostError::kIoError};

class FileChannelTest : public ::testing::Test {
 protected:
  // What the reader saw: the lines, the error that ended the reading, and the
  // at_end answer before each read ('T' or 'F'), when asked.
  struct Reading {
    std::vector<Text> lines;
    int error = kNoError;
    std::string at_end_answers;
  };

  // Reads `bytes` line by line until read_line fails. With `probe`, at_end is
  // asked twice before every read, which must change nothing.
  Reading read_all(const std::string& bytes, std::size_t block, bool probe) {
    disk.add_file(kPath, bytes);
    FileChannel channel(disk, block);
    TextFile& file = open_input(channel, kName);
    Reading reading;
    while (reading.error == kNoError) {
      if (probe) {
        const bool first = at_end(file);
        EXPECT_EQ(at_end(file), first) << "at_end changed its answer";
        reading.at_end_answers.push_back(first ? 'T' : 'F');
      }
      Text line;
      reading.error = error_of([&] { line = read_line(file); });
      if (reading.error == kNoError) reading.lines.push_back(line);
      if (reading.lines.size() > bytes.size() + 1) {
        ADD_FAILURE() << "more lines than bytes";
        break;
      }
    }
    close_file(file);
    EXPECT_EQ(disk.open_handle_count(), 0U);
    return reading;
  }

  // The file after appending `lines` to it (nullopt: no file before).
  std::string append(const std::optional<std::string>& before, const std::vector<Text>& lines) {
    disk.remove_file(kPath);
    if (before) disk.add_file(kPath, *before);
    FileChannel channel(disk);
    TextFile& file = open_append(channel, kName);
    for (const Text& line : lines) write_line(file, line);
    close_file(file);
    EXPECT_EQ(disk.open_handle_count(), 0U);
    return disk.contents(kPath).value_or("<no file>");
  }

  std::string stored() const { return disk.contents(kPath).value_or("<no file>"); }

  WatchedFileSystem disk;
};

// --- Reading lines ---

struct ReadCase {
  const char* label;
  std::string bytes;
  std::vector<Text> lines;
  std::int16_t error = error::kInputPastEnd;  // what the read after the lines raises
};

const std::string k600(600, 'x');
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
    const int failure = error_of([&] {
      if (c.write) {
        write_record(file, c.number, area);
      } else {
        read_record(file, c.number, area);
      }
    });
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

TEST_F(FileChannelTest, DiskFullLeavesTheFileAsItWas) {
  // The disk takes 50 more bytes: the record's 102 and the lines' 1000 find
  // no room. Where the room is reserved first, nothing is written; where the
  // file system cannot reserve, the write is cut short and what it wrote is
  // taken back. Either way the file is as it was, and synced when it changed.
  struct Case {
    const char* label;
    bool reserves;
    std::string kinds;
  };
  const Case record_cases[] = {
      {"room reserved", true, "open lock length read reserve close"},
      {"no reservation", false, "open lock length read reserve write truncate write sync close"},
  };
  for (const Case& c : record_cases) {
    SCOPED_TRACE(std::string("record, ") + c.label);
    WatchedFileSystem fresh;
    fresh.reserves = c.reserves;
    fresh.add_file(kPath, pattern(153));  // a damaged length: record 2 covers bytes 102-152
    fresh.set_disk_capacity(153 + 50);
    FileChannel channel(fresh);
    RecordFile& file = open_record_file(channel, kName, 102);
    lock_records(file, 1, 0);
    EXPECT_EQ(error_of([&] { write_record(file, 2, std::string(102, 'W')); }), error::kDiskFull);
    close_record_file(file);
    EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
    EXPECT_BYTES_EQ(pattern(153), fresh.contents(kPath).value_or("<no file>"));
    EXPECT_EQ(fresh.kinds(), c.kinds);
    EXPECT_EQ(fresh.open_handle_count(), 0U);
  }

  const std::string marked = "OLD\r\n\x1A" + pattern(40);
  const Case text_cases[] = {
      {"room reserved", true, "open lock length read truncate reserve truncate write sync close"},
      {"no reservation", false,
       "open lock length read truncate reserve write truncate write sync close"},
  };
  for (const Case& c : text_cases) {
    SCOPED_TRACE(std::string("text, ") + c.label);
    WatchedFileSystem fresh;
    fresh.reserves = c.reserves;
    fresh.add_file(kPath, marked);
    fresh.set_disk_capacity(marked.size() + 50);
    FileChannel channel(fresh);
    TextFile& file = open_append(channel, kName);
    for (int i = 0; i < 10; ++i) write_line(file, pattern(98));
    EXPECT_EQ(error_of([&] { close_file(file); }), error::kDiskFull);
    EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
    EXPECT_BYTES_EQ(marked, fresh.contents(kPath).value_or("<no file>"));
    EXPECT_EQ(fresh.kinds(), c.kinds);
    EXPECT_EQ(fresh.open_handle_count(), 0U);
  }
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

// --- Opening ---

TEST_F(FileChannelTest, OpenFailuresFromTheDisk) {
  struct Case {
    const char* label;
    std::function<void(FakeFileSystem&)> setup;
    std::int16_t input;
    std::int16_t append;
    std::int16_t record;
  };
  const Case cases[] = {
      {"existing file", [](FakeFileSystem& d) { d.add_file(kPath, "X"); }, kNoError, kNoError,
       kNoError},
      {"missing file", [](FakeFileSystem&) {}, error::kFileNotFound, kNoError, kNoError},
      {"read-only file",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_read_only(kPath, true);
       },
       kNoError, error::kPathFileAccessError, error::kPathFileAccessError},
      {"locked file",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_locked(kPath, true);
       },
       error::kPermissionDenied, error::kPermissionDenied, error::kPermissionDenied},
      {"lock let go within the wait",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_locked(kPath, true, 2);
       },
       kNoError, kNoError, kNoError},
      {"a folder of that name", [](FakeFileSystem& d) { d.add_folder(kPath); },
       error::kPathFileAccessError, error::kPathFileAccessError, error::kPathFileAccessError},
      {"full folder", [](FakeFileSystem& d) { d.set_folder_capacity(0); }, error::kFileNotFound,
       error::kTooManyFiles, error::kTooManyFiles},
      {"full folder, file there",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_folder_capacity(1);
       },
       kNoError, kNoError, kNoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    struct Open {
      const char* what;
      std::function<void(FileChannel&)> call;
      std::int16_t error;
    };
    const Open opens[] = {
        {"open_input", [](FileChannel& ch) { open_input(ch, kName); }, c.input},
        {"open_append", [](FileChannel& ch) { open_append(ch, kName); }, c.append},
        {"open_record_file", [](FileChannel& ch) { open_record_file(ch, kName, 102); }, c.record},
    };
    for (const Open& open : opens) {
      SCOPED_TRACE(open.what);
      FakeFileSystem fresh;
      c.setup(fresh);
      const std::optional<std::string> before = fresh.contents(kPath);
      FileChannel channel(fresh);
      EXPECT_EQ(error_of([&] { open.call(channel); }), open.error);
      EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
      EXPECT_EQ(fresh.open_handle_count(), 0U);
      // A failed open changes nothing; a successful one creates a missing file.
      if (open.error != kNoError || before) {
        EXPECT_EQ(fresh.contents(kPath), before);
      } else {
        EXPECT_NE(std::string(open.what), "open_input");
        EXPECT_EQ(fresh.contents(kPath), "");
      }
    }
  }
}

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
  EXPECT_EQ(error_of([&] { open_input(channel, ""); }), error::kBadFileNameOrNumber);
  EXPECT_EQ(error_of([&] { open_append(channel, "A*.TXT"); }), error::kBadFileName);
  EXPECT_EQ(error_of([&] { open_record_file(channel, "COM1:", 10); }), error::kDeviceUnavailable);
}

// --- Every host error of every call ---

struct Scenario {
  const char* label;
  std::optional<std::string> before;
  std::function<void(FileChannel&)> steps;
};

const Scenario kRead = {"read", "A\r\nB\r\n", [](FileChannel& channel) {
                          TextFile& file = open_input(channel, kName);
                          read_line(file);
                          read_line(file);
                          at_end(file);
                          close_file(file);
                        }};

const Scenario kAppendExisting = {"append", "OLD\r\n", [](FileChannel& channel) {
                                    TextFile& file = open_append(channel, kName);
                                    write_line(file, "NEW");
                                    close_file(file);
                                  }};

const Scenario kAppendMissing = {"append to a missing file", std::nullopt, kAppendExisting.steps};

const Scenario kAppendAtMark = {"append at a mark",
                                "OLD\x1A"
                                "0123456789",
                                kAppendExisting.steps};

const Scenario kRecord = {"record", pattern(300), [](FileChannel& channel) {
                            RecordFile& file = open_record_file(channel, kName, 102);
                            lock_records(file, 1, 1);
                            Text area(102, '\0');
                            read_record(file, 1, area);
                            write_record(file, 1, std::string(102, 'W'));
                            file_length(file);
                            close_record_file(file);
                          }};

const Scenario kRecordMissing = {"record of a missing file", std::nullopt, kRecord.steps};

struct MappingCase {
  const Scenario* scenario;
  const char* call;  // the kind of the failing call, to show the count is right
  std::size_t operation;
  // The RunError for each entry of kHostErrors.
  std::array<std::int16_t, 7> errors;
};

// FileNotFound, PathNotFound, AccessDenied, LockViolation, DirectoryFull, NoSpace, IoError
constexpr std::array<std::int16_t, 7> kReadFailure = {75, 75, 75, 70, 75, 75, 75};
constexpr std::array<std::int16_t, 7> kWriteFailure = {75, 75, 75, 70, 75, 61, 75};

const MappingCase kMappingCases[] = {
    {&kRead, "open", 1, {53, 76, 75, 70, 53, 53, 53}},
    {&kRead, "read", 2, kReadFailure},
    {&kRead, "read", 3, kReadFailure},
    {&kRead, "close", 4, {-1, -1, -1, -1, -1, -1, -1}},
    // A file missing at the open is created; here it exists, so the create fails.
    {&kAppendExisting, "open", 1, {75, 76, 75, 70, 75, 75, 75}},
    {&kAppendExisting, "lock", 2, kWriteFailure},
    {&kAppendExisting, "length", 3, kReadFailure},
    {&kAppendExisting, "read", 4, kReadFailure},
    {&kAppendExisting, "reserve", 5, kWriteFailure},
    {&kAppendExisting, "write", 6, kWriteFailure},
    {&kAppendExisting, "sync", 7, kWriteFailure},
    {&kAppendExisting, "close", 8, kWriteFailure},
    {&kAppendMissing, "create", 2, {53, 76, 75, 75, 67, 75, 75}},
    {&kAppendMissing, "open", 3, {53, 76, 75, 70, 75, 75, 75}},
    {&kAppendMissing, "length", 5, kReadFailure},
    {&kAppendMissing, "write", 7, kWriteFailure},
    {&kAppendMissing, "syncfolder", 9, kWriteFailure},
    {&kAppendAtMark, "truncate", 5, kWriteFailure},
    {&kRecord, "open", 1, {75, 76, 75, 70, 75, 75, 75}},
    {&kRecord, "lock", 2, kWriteFailure},
    {&kRecord, "read", 3, kReadFailure},
    {&kRecord, "length", 4, kReadFailure},  // measured by the write
    {&kRecord, "read", 5, kReadFailure},    // the old bytes the write covers
    {&kRecord, "write", 6, kWriteFailure},
    {&kRecord, "length", 7, kReadFailure},
    {&kRecord, "sync", 8, kWriteFailure},
    {&kRecord, "close", 9, kWriteFailure},
    {&kRecordMissing, "create", 2, {75, 76, 75, 75, 67, 75, 75}},
    {&kRecordMissing, "open", 3, {75, 76, 75, 70, 75, 75, 75}},
    {&kRecordMissing, "reserve", 7, kWriteFailure},
    {&kRecordMissing, "syncfolder", 11, kWriteFailure},
};

TEST_F(FileChannelTest, EveryHostErrorMapsToItsRunError) {
  for (const MappingCase& c : kMappingCases) {
    for (std::size_t i = 0; i < kHostErrors.size(); ++i) {
      SCOPED_TRACE(std::string(c.scenario->label) + ", " + c.call + " fails with " +
                   host_error_name(kHostErrors[i]));
      WatchedFileSystem fresh;
      if (c.scenario->before) fresh.add_file(kPath, *c.scenario->before);
      fresh.fail_operation(c.operation, kHostErrors[i]);
      FileChannel channel(fresh);
      EXPECT_EQ(error_of([&] { c.scenario->steps(channel); }), c.errors[i]);
      ASSERT_GE(fresh.calls.size(), c.operation);
      EXPECT_EQ(fresh.calls[c.operation - 1].kind, c.call);
      EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
      EXPECT_EQ(fresh.open_handle_count(), 0U);
    }
  }
}

// A name that stands for several host entries is refused wherever a name is
// looked up, by an open or a create, and the file is left as it was.
TEST_F(FileChannelTest, NameClashIsAnAccessError) {
  std::size_t tried = 0;
  for (const MappingCase& c : kMappingCases) {
    if (std::string(c.call) != "open" && std::string(c.call) != "create") continue;
    SCOPED_TRACE(std::string(c.scenario->label) + ", " + c.call + " " +
                 std::to_string(c.operation) + " finds a name clash");
    WatchedFileSystem fresh;
    if (c.scenario->before) fresh.add_file(kPath, *c.scenario->before);
    fresh.fail_operation(c.operation, HostError::kNameClash);
    FileChannel channel(fresh);
    EXPECT_EQ(error_of([&] { c.scenario->steps(channel); }), error::kPathFileAccessError);
    EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
    EXPECT_EQ(fresh.open_handle_count(), 0U);
    // The open that follows a create finds the new, empty file left behind.
    const bool after_create = std::string(c.call) == "open" && c.operation > 1;
    EXPECT_EQ(fresh.contents(kPath), after_create ? std::string() : c.scenario->before);
    ++tried;
  }
  EXPECT_EQ(tried, 7U);
}

// Every call of a short sequence failing in turn: the error, no handle left,
// and what the file holds afterwards.
struct InjectionCase {
  std::size_t operation;
  std::int16_t error;
  std::string after;
};

void check_injections(const Scenario& scenario, const std::string& clean_kinds,
                      const std::vector<InjectionCase>& cases) {
  {
    WatchedFileSystem clean;
    if (scenario.before) clean.add_file(kPath, *scenario.before);
    FileChannel channel(clean);
    scenario.steps(channel);
    EXPECT_EQ(clean.kinds(), clean_kinds);
  }
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(std::string(scenario.label) + ", operation " + std::to_string(c.operation));
    WatchedFileSystem trial;
    if (scenario.before) trial.add_file(kPath, *scenario.before);
    trial.fail_operation(c.operation, HostError::kIoError);
    {
      FileChannel channel(trial);
      EXPECT_EQ(error_of([&] { scenario.steps(channel); }), c.error);
      EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
      EXPECT_EQ(trial.open_handle_count(), 0U);
    }
    EXPECT_BYTES_EQ(c.after, trial.contents(kPath).value_or("<no file>"));
  }
}

TEST_F(FileChannelTest, FailingEachCallOfAReadSequence) {
  const std::string before = *kRead.before;
  check_injections(kRead, "open read read close",
                   {{1, error::kFileNotFound, before},
                    {2, error::kPathFileAccessError, before},
                    {3, error::kPathFileAccessError, before},
                    {4, kNoError, before},
                    {5, kNoError, before}});
}

// Whichever call fails, the file is as it was: an existing one byte for byte,
// a missing one missing or empty.
TEST_F(FileChannelTest, FailingEachCallOfAnAppendSequence) {
  const std::string old = *kAppendExisting.before;
  std::vector<InjectionCase> cases;
  for (std::size_t n = 1; n <= 8; ++n) cases.push_back({n, error::kPathFileAccessError, old});
  cases.push_back({9, kNoError, old + "NEW\r\n"});
  check_injections(kAppendExisting, "open lock length read reserve write sync close", cases);

  cases = {{1, error::kPathFileAccessError, "<no file>"},
           {2, error::kPathFileAccessError, "<no file>"}};
  for (std::size_t n = 3; n <= 10; ++n) cases.push_back({n, error::kPathFileAccessError, ""});
  cases.push_back({11, kNoError, "NEW\r\n"});
  check_injections(kAppendMissing,
                   "open create open lock length reserve write sync syncfolder close", cases);

  // Text that starts at a mark with bytes behind it: the file is cut at the
  // mark before the lines go in, and put back whole when anything fails.
  const std::string marked = *kAppendAtMark.before;
  cases.clear();
  for (std::size_t n = 1; n <= 9; ++n) cases.push_back({n, error::kPathFileAccessError, marked});
  cases.push_back({10, kNoError, "OLDNEW\r\n"});
  check_injections(kAppendAtMark, "open lock length read truncate reserve write sync close", cases);
}

TEST_F(FileChannelTest, FailingEachCallOfARecordSequence) {
  const std::string old = *kRecord.before;
  std::vector<InjectionCase> cases;
  for (std::size_t n = 1; n <= 9; ++n) cases.push_back({n, error::kPathFileAccessError, old});
  cases.push_back({10, kNoError, std::string(102, 'W') + old.substr(102)});
  check_injections(kRecord, "open lock read length read write length sync close", cases);

  cases = {{1, error::kPathFileAccessError, "<no file>"},
           {2, error::kPathFileAccessError, "<no file>"}};
  for (std::size_t n = 3; n <= 12; ++n) cases.push_back({n, error::kPathFileAccessError, ""});
  cases.push_back({13, kNoError, std::string(102, 'W')});
  check_injections(kRecordMissing,
                   "open create open lock read length reserve write length sync syncfolder close",
                   cases);
}

TEST_F(FileChannelTest, OnlyWrittenFilesAreSyncedBeforeTheyClose) {
  struct Case {
    const char* label;
    std::function<void(FileChannel&)> steps;
    std::string kinds;
  };
  const Case cases[] = {
      {"read", kRead.steps, "open read read close"},
      {"append", kAppendExisting.steps, "open lock length read reserve write sync close"},
      {"append without lines", [](FileChannel& ch) { close_file(open_append(ch, kName)); },
       "open lock length read close"},
      {"record read and written", kRecord.steps,
       "open lock read length read reserve write length sync close"},
      {"record only read",
       [](FileChannel& ch) {
         RecordFile& file = open_record_file(ch, kName, 102);
         Text area(102, '\0');
         read_record(file, 1, area);
         file_length(file);
         close_record_file(file);
       },
       "open read length close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WatchedFileSystem fresh;
    fresh.add_file(kPath, "A\r\nB\r\n");
    FileChannel channel(fresh);
    c.steps(channel);
    EXPECT_EQ(fresh.kinds(), c.kinds);
  }
}

// --- The fake disk itself ---

class FakeFileSystemTest : public ::testing::Test {
 protected:
  static DosName name_of(char drive, std::vector<std::string> components) {
    DosName name;
    name.drive = drive;
    name.components = std::move(components);
    return name;
  }
  FakeFileSystem disk;
};

TEST_F(FakeFileSystemTest, OpenAnswersAsADiskDoes) {
  disk.add_file("C:\\MAIL\\FD.LOG", "log");
  disk.add_file("C:\\MAIL\\RO.DAT", "ro");
  disk.set_read_only("C:\\MAIL\\RO.DAT", true);
  disk.add_file("C:\\MAIL\\HELD.DAT", "held");
  disk.set_locked("c:\\mail\\held.dat", true);
  disk.add_file("D:\\X.DAT", "on D");
  struct Case {
    const char* label;
    DosName name;
    FileSystem::Access access;
    HostError result;
  };
  using A = FileSystem::Access;
  const Case cases[] = {
      {"existing file", name_of('C', {"MAIL", "FD.LOG"}), A::kReadWrite, HostError::kNone},
      {"host folder in its own case", name_of('C', {"mail", "FD.LOG"}), A::kRead, HostError::kNone},
      {"a folder", name_of('C', {"MAIL"}), A::kRead, HostError::kAccessDenied},
      {"the root", name_of('C', {}), A::kRead, HostError::kAccessDenied},
      {"missing file", name_of('C', {"MAIL", "NONE"}), A::kRead, HostError::kFileNotFound},
      {"missing folder", name_of('C', {"NONE", "FD.LOG"}), A::kRead, HostError::kPathNotFound},
      {"a file in place of a folder", name_of('C', {"MAIL", "FD.LOG", "X"}), A::kRead,
       HostError::kPathNotFound},
      {"missing drive", name_of('E', {"X.DAT"}), A::kRead, HostError::kPathNotFound},
      {"another drive", name_of('D', {"X.DAT"}), A::kReadWrite, HostError::kNone},
      {"read-only, for reading", name_of('C', {"MAIL", "RO.DAT"}), A::kRead, HostError::kNone},
      {"read-only, for writing", name_of('C', {"MAIL", "RO.DAT"}), A::kReadWrite,
       HostError::kAccessDenied},
      {"locked", name_of('C', {"MAIL", "HELD.DAT"}), A::kRead, HostError::kLockViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FileHandle handle = -1;
    EXPECT_EQ(disk.open(c.name, c.access, &handle), c.result);
    if (c.result == HostError::kNone) {
      EXPECT_EQ(disk.close(handle), HostError::kNone);
    }
    EXPECT_EQ(disk.open_handle_count(), 0U);
  }
  EXPECT_EQ(FakeFileSystem::key_of(name_of('C', {"mail", "FD.LOG"})), "C:\\MAIL\\FD.LOG");
  EXPECT_EQ(FakeFileSystem::key_of(name_of('C', {})), "C:\\");
}

TEST_F(FakeFileSystemTest, CreateNeverReplacesAndRespectsFolderRoom) {
  disk.add_file("C:\\A.DAT", "keep");
  disk.add_folder("C:\\SUB");
  EXPECT_EQ(disk.create(name_of('C', {"A.DAT"})), HostError::kAccessDenied);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "keep");
  EXPECT_EQ(disk.create(name_of('C', {"SUB"})), HostError::kAccessDenied);
  EXPECT_EQ(disk.create(name_of('C', {"NONE", "B.DAT"})), HostError::kPathNotFound);
  disk.set_folder_capacity(3);
  EXPECT_EQ(disk.create(name_of('C', {"B.DAT"})), HostError::kNone);  // the third entry
  EXPECT_EQ(disk.create(name_of('C', {"C.DAT"})), HostError::kDirectoryFull);
  EXPECT_EQ(disk.create(name_of('C', {"SUB", "C.DAT"})), HostError::kNone);
  EXPECT_EQ(disk.file_paths(),
            (std::vector<std::string>{"C:\\A.DAT", "C:\\B.DAT", "C:\\SUB\\C.DAT"}));
  EXPECT_EQ(disk.contents("C:\\B.DAT"), "");
}

TEST_F(FakeFileSystemTest, FullDiskCutsAWriteShortThenRefuses) {
  disk.add_file("C:\\A.DAT", "12345");
  disk.set_disk_capacity(10);
  FileHandle handle = -1;
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kReadWrite, &handle),
            HostError::kNone);
  struct Step {
    std::uint64_t offset;
    std::string data;
    HostError result;
    std::size_t written;
  };
  const Step steps[] = {
      {0, "ab", HostError::kNone, 2},    // overwriting needs no room
      {7, "WXYZ", HostError::kNone, 3},  // the gap of 2 takes room too
      {10, "Q", HostError::kNoSpace, 0},
      {8, "xyz", HostError::kNone, 2},  // inside the file, up to its end
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.offset);
    std::size_t written = 99;
    EXPECT_EQ(disk.write(handle, step.offset, step.data.data(), step.data.size(), &written),
              step.result);
    EXPECT_EQ(written, step.written);
  }
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "ab345\0\0Wxy"s);
  EXPECT_EQ(disk.truncate(handle, 11), HostError::kNoSpace);
  EXPECT_EQ(disk.truncate(handle, 3), HostError::kNone);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "ab3");
  EXPECT_EQ(disk.close(handle), HostError::kNone);
}

TEST_F(FakeFileSystemTest, InjectedFailureDoesNothingButCounts) {
  disk.add_file("C:\\A.DAT", "abc");
  FileHandle handle = -1;
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kReadWrite, &handle),
            HostError::kNone);
  disk.fail_operation(2, HostError::kLockViolation);
  disk.fail_operation(3, HostError::kIoError);
  disk.fail_operation(4, HostError::kNoSpace);
  std::size_t written = 99;
  EXPECT_EQ(disk.write(handle, 0, "XYZ", 3, &written), HostError::kLockViolation);
  EXPECT_EQ(written, 0U);
  EXPECT_EQ(disk.truncate(handle, 0), HostError::kIoError);
  EXPECT_EQ(disk.sync(handle), HostError::kNoSpace);
  EXPECT_EQ(disk.sync_count(), 0U);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "abc");
  EXPECT_EQ(disk.sync(handle), HostError::kNone);
  EXPECT_EQ(disk.sync_count(), 1U);
  EXPECT_EQ(disk.operation_count(), 5U);
  // A handle for reading and writing outlives one failing close, so that what
  // was written can be put back; the next close releases it whatever it says.
  disk.fail_operation(6, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 1U);
  std::size_t got = 99;
  char byte = 0;
  EXPECT_EQ(disk.read(handle, 0, &byte, 1, &got), HostError::kNone);
  EXPECT_EQ(got, 1U);
  disk.fail_operation(8, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 0U);
  EXPECT_EQ(disk.read(handle, 0, &byte, 1, &got), HostError::kAccessDenied);
  EXPECT_EQ(got, 0U);
  // One for reading only is gone at once.
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  disk.fail_operation(11, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 0U);
}

TEST_F(FakeFileSystemTest, AnotherProgramsLockIsWaitedForInPolls) {
  const DosName name = name_of('C', {"A.DAT"});
  disk.add_file("C:\\A.DAT", "abc");
  disk.set_lock_wait_polls(5);
  struct Case {
    const char* label;
    std::size_t released_after;
    HostError open;
    std::size_t polls;
  };
  const Case cases[] = {
      {"let go at once", 0, HostError::kNone, 0},
      {"let go within the wait", 3, HostError::kNone, 3},
      {"let go at the last poll", 5, HostError::kNone, 5},
      {"held past the wait", 6, HostError::kLockViolation, 5},
      {"never let go", FakeFileSystem::kNeverReleased, HostError::kLockViolation, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeFileSystem fresh;
    fresh.add_file("C:\\A.DAT", "abc");
    fresh.set_lock_wait_polls(5);
    fresh.set_locked("C:\\A.DAT", true, c.released_after);
    FileHandle handle = -1;
    EXPECT_EQ(fresh.open(name, FileSystem::Access::kRead, &handle), c.open);
    EXPECT_EQ(fresh.lock_polls(), c.polls);
    if (c.open == HostError::kNone) {
      EXPECT_EQ(fresh.close(handle), HostError::kNone);
      // Once let go, it is gone: the next open and lock do not wait.
      ASSERT_EQ(fresh.open(name, FileSystem::Access::kReadWrite, &handle), HostError::kNone);
      EXPECT_EQ(fresh.lock(handle, 0, 0), HostError::kNone);
      EXPECT_EQ(fresh.lock_polls(), c.polls);
      EXPECT_EQ(fresh.close(handle), HostError::kNone);
    }
  }

  // Locks of this file system's own handles meet where their ranges do, and
  // go with their handle.
  FileHandle first = -1;
  FileHandle second = -1;
  ASSERT_EQ(disk.open(name, FileSystem::Access::kReadWrite, &first), HostError::kNone);
  ASSERT_EQ(disk.open(name, FileSystem::Access::kReadWrite, &second), HostError::kNone);
  EXPECT_EQ(disk.lock(first, 0, 224), HostError::kNone);
  EXPECT_EQ(disk.lock(second, 224, 224), HostError::kNone);
  EXPECT_EQ(disk.lock(second, 223, 1), HostError::kLockViolation);
  EXPECT_EQ(disk.lock(second, 100, 0), HostError::kLockViolation);
  FileHandle third = -1;
  EXPECT_EQ(disk.open(name, FileSystem::Access::kRead, &third), HostError::kLockViolation);
  EXPECT_EQ(disk.close(first), HostError::kNone);
  EXPECT_EQ(disk.lock(second, 0, 0), HostError::kNone);
  EXPECT_EQ(disk.close(second), HostError::kNone);
}

TEST_F(FakeFileSystemTest, ReservedRoomIsTheFilesUntilItIsCut) {
  disk.add_file("C:\\A.DAT", "12345");
  disk.add_file("C:\\B.DAT", "");
  disk.set_disk_capacity(20);
  FileHandle a = -1;
  FileHandle b = -1;
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kReadWrite, &a),
            HostError::kNone);
  ASSERT_EQ(disk.open(name_of('C', {"B.DAT"}), FileSystem::Access::kReadWrite, &b),
            HostError::kNone);
  EXPECT_EQ(disk.reserve(a, 3, 20), HostError::kNoSpace) << "18 more bytes, 15 free";
  EXPECT_EQ(disk.reserve(a, 3, 17), HostError::kNone);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "12345") << "the length stays";
  std::size_t written = 99;
  EXPECT_EQ(disk.write(b, 0, "xyz", 3, &written), HostError::kNoSpace) << "the room is A's";
  EXPECT_EQ(written, 0U);
  EXPECT_EQ(disk.write(a, 5, "abcdefghijklmno", 15, &written), HostError::kNone);
  EXPECT_EQ(written, 15U);
  EXPECT_EQ(disk.truncate(a, 2), HostError::kNone);
  EXPECT_EQ(disk.write(b, 0, "xyz", 3, &written), HostError::kNone);
  EXPECT_EQ(written, 3U) << "the cut freed the room";
  EXPECT_EQ(disk.close(a), HostError::kNone);
  EXPECT_EQ(disk.close(b), HostError::kNone);
}

}  // namespace
}  // namespace telvix
