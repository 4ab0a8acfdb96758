#include "transferlog/transfer_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "testing/fake_file_system.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"
#include "testing/transfer_lines.h"
#include "testing/transfer_log_reference.h"

namespace telvix {
namespace {

using namespace std::string_literals;

constexpr char kLogPath[] = "C:\\DSZ.LOG";

// Each line in quotes, printable bytes as they are, every other byte as \xNN.
std::string dump(const std::vector<Text>& lines) {
  std::string out;
  for (const Text& line : lines) out += quoted(line) + " ";
  return out;
}
std::string dump(const std::vector<std::string_view>& lines) {
  return dump(std::vector<Text>(lines.begin(), lines.end()));
}
// A short Z line, for logs of many lines.
const std::string kShortLine = "Z  1\r\n";

class TransferLogTest : public ::testing::Test {
 protected:
  // One run's loading of a log held in memory.
  struct Loading {
    explicit Loading(const std::string& contents,
                     std::size_t store_capacity = TextStore::kDefaultCapacity)
        : store(store_capacity) {
      files.add_file(kLogPath, contents);
    }
    TransferLog load(const Text& name = kLogPath) {
      return load_transfer_log(channel, store, name);
    }
    // The RunError number that loading raised, or -1 when it returned.
    std::int16_t load_error(const Text& name = kLogPath) {
      return error_of([&] { load(name); });
    }

    FakeFileSystem files;
    FileChannel channel{files};
    TextStore store;
  };
};

TEST_F(TransferLogTest, LinesAreTheFileDataUpToItsEnd) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<Text> lines;
  };
  const Case cases[] = {
      {"one line without a line end", "Z  46080 19200 bps", {"Z  46080 19200 bps"}},
      {"last line ended", "A\r\nB\r\n", {"A", "B"}},
      {"last line ended, then the end mark", "A\r\nB\r\n\x1a", {"A", "B"}},
      {"end mark, then more lines",
       "A\r\nB\r\n\x1a"
       "C\r\n",
       {"A", "B"}},
      {"end mark inside a line",
       "A\r\nB\x1a"
       "C\r\nD\r\n",
       {"A", "B"}},
      {"empty line at the end", "A\r\n\r\n", {"A", ""}},
      {"one empty line", "\r\n", {""}},
      {"empty line in the middle", "A\r\n\r\nB", {"A", "", "B"}},
      {"blanks and tabs kept", "  A\t \r\nB  ", {"  A\t ", "B  "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loading loading(c.contents);
    const TransferLog log = loading.load();
    EXPECT_EQ(dump(log.lines), dump(c.lines));
    EXPECT_EQ(loading.files.open_handle_count(), 0U);
  }
}

TEST_F(TransferLogTest, LogsWithoutDataOrNameFail) {
  struct Case {
    const char* what;
    std::string contents;
    Text name;
    std::int16_t error;
  };
  const Case cases[] = {
      {"empty log", "", kLogPath, error::kInputPastEnd},
      {"end mark first",
       "\x1a"
       "A\r\n",
       kLogPath, error::kInputPastEnd},
      {"no name (DSZLOG not set)", "A\r\n", "", error::kBadFileNameOrNumber},
      {"missing log", "A\r\n", "C:\\OTHER.LOG", error::kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loading loading(c.contents);
    EXPECT_EQ(loading.load_error(c.name), c.error);
  }
}

TEST_F(TransferLogTest, TableHoldsAtMost16383Lines) {
  {
    Loading loading(repeated(16382, kShortLine) + "Z  newest");
    const TransferLog log = loading.load();
    ASSERT_EQ(log.lines.size(), 16383U);
    EXPECT_EQ(log.lines.front(), "Z  1");
    EXPECT_EQ(log.lines.back(), "Z  newest");
  }
  for (std::size_t count : {16384U, 70000U}) {
    SCOPED_TRACE(count);
    Loading loading(repeated(count, kShortLine));
    EXPECT_EQ(loading.load_error(), error::kSubscriptOutOfRange);
    EXPECT_EQ(loading.files.open_handle_count(), 0U);
    // The failure tells how many lines the log has, and names it.
    Loading again(repeated(count, kShortLine));
    const std::optional<RunError> failure = failure_raised([&] { again.load(); });
    EXPECT_TRUE(failure.has_value()) << "no failure";
    if (failure) {
      EXPECT_EQ(failure->file ? failure->file->text : "", kLogPath);
      EXPECT_EQ(failure->value.field, ValueField::kLogLines);
      EXPECT_EQ(failure->value.value, static_cast<double>(count));
      EXPECT_EQ(failure->value.limit, 16383);
    }
    EXPECT_FALSE(log_lines_failure(16383).has_value());
  }
}

TEST_F(TransferLogTest, EveryLineTakesRoomInTheTextStore) {
  const std::string contents = "ABC\r\n\r\nDEFGH\r\n";  // 3 + 0 + 5 characters
  {
    Loading loading(contents, 8);
    EXPECT_EQ(loading.load().lines.size(), 3U);
    EXPECT_EQ(loading.store.used(), 8U);
  }
  {
    Loading loading(contents, 7);
    EXPECT_EQ(loading.load_error(), error::kOutOfStringSpace);
  }
}

TEST_F(TransferLogTest, TheLogIsReadOnceWhole) {
  std::string contents;
  while (contents.size() < 100000) contents += "Z  46080 19200 bps 1750 cps   0 errors\r\n";
  FakeFileSystem files;
  files.add_file(kLogPath, contents);
  TracedFileSystem traced(files);
  FileChannel channel(traced);
  TextStore store;
  const TransferLog log = load_transfer_log(channel, store, kLogPath);
  EXPECT_EQ(log.lines.size(), contents.size() / 40);
  std::string kinds;
  for (const TracedFileSystem::Call& call : traced.calls()) {
    if (call.kind == TracedFileSystem::Kind::kLookUp) continue;
    kinds += std::to_string(static_cast<int>(call.kind)) + " ";
    if (call.kind == TracedFileSystem::Kind::kRead) {
      EXPECT_EQ(call.offset, 0U);
      EXPECT_EQ(call.size, contents.size());
    }
  }
  using Kind = TracedFileSystem::Kind;
  const std::string expected = std::to_string(static_cast<int>(Kind::kOpen)) + " " +
                               std::to_string(static_cast<int>(Kind::kLength)) + " " +
                               std::to_string(static_cast<int>(Kind::kRead)) + " " +
                               std::to_string(static_cast<int>(Kind::kClose)) + " ";
  EXPECT_EQ(kinds, expected) << "open, length, one read, close";
}

TEST_F(TransferLogTest, AMappedLogThatLostBytesIsReadAgain) {
  struct Case {
    const char* what;
    std::optional<std::string> contents_after_map;
    bool lose_bytes;
    std::int16_t error;
    std::vector<Text> lines;
    std::size_t opens;
  };
  const Case cases[] = {
      {"unchanged", std::nullopt, false, -1, {"A", "B", "C"}, 1},
      {"grown while mapped: the mapped bytes stand",
       "A\r\nB\r\nC\r\nD\r\n",
       false,
       -1,
       {"A", "B", "C"},
       1},
      {"cut short below the mapping", "A\r\nB\r\n", false, -1, {"A", "B"}, 2},
      {"cut short, and its pages lost", "A\r\n", true, -1, {"A"}, 2},
      {"pages lost, length unchanged (a failing device)",
       std::nullopt,
       true,
       -1,
       {"A", "B", "C"},
       2},
      {"emptied while mapped", "", false, error::kInputPastEnd, {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    files.add_file(kLogPath, "A\r\nB\r\nC\r\n");
    files.set_maps_files(true);
    files.change_after_next_map(c.contents_after_map, c.lose_bytes);
    TracedFileSystem traced(files);
    FileChannel channel(traced);
    TextStore store;
    TransferLog log;
    const std::int16_t error = error_of([&] { log = load_transfer_log(channel, store, kLogPath); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(dump(log.lines), dump(c.lines));
    std::size_t opens = 0;
    for (const TracedFileSystem::Call& call : traced.calls()) {
      if (call.kind == TracedFileSystem::Kind::kOpen) ++opens;
    }
    EXPECT_EQ(opens, c.opens);
    EXPECT_EQ(files.map_count(), 1U) << "read again by plain reads";
    channel.close_all();  // as the run's exit path does after a failure
    EXPECT_EQ(files.open_handle_count(), 0U);
  }
}

// Logs made of the bytes that the line rules treat apart, logs at the limits,
// and logs of any bytes: loading them, read whole or mapped, gives the lines
// and the RunError of the step-by-step reading in two passes.
TEST_F(TransferLogTest, LoadsAsTheStepByStepReadingDoes) {
  struct Log {
    std::string what;
    std::string bytes;
    std::size_t store_room = TextStore::kDefaultCapacity;
  };
  std::vector<Log> logs;
  const std::string longest(32766, 'L');
  const std::string lines_16383 = repeated(16383, kShortLine);
  for (const std::string& end : {""s, "\r\n"s, "\r"s, "\n"s, "\x1A"s, "\0"s}) {
    logs.push_back({"a line of 32,766, then " + quoted(end), longest + end});
    logs.push_back({"a line of 32,767, then " + quoted(end), longest + "L" + end});
    logs.push_back({"32,766 and NULs, then " + quoted(end), "\0" + longest + "\0\0"s + end});
    logs.push_back({"32,767 with an LF, then " + quoted(end), longest.substr(1) + "\n\r" + end});
    logs.push_back({"16,383 lines, then " + quoted(end), lines_16383 + end});
    logs.push_back({"16,383 lines, one more, then " + quoted(end), lines_16383 + "Z" + end});
  }
  logs.push_back({"16,384 lines, then a line of 32,767", lines_16383 + "Z\r\n" + longest + "L"});
  logs.push_back({"16,383 lines, the mark, then more", lines_16383 + "\x1A" + lines_16383});
  logs.push_back({"70,000 lines", repeated(70000, kShortLine)});
  logs.push_back({"a line of 32,767 NULs and one byte", std::string(32767, '\0') + "A"});
  logs.push_back({"store exactly full", "ABC\r\n\r\nDEFGH\r\n", 8});
  logs.push_back({"store one byte short", "ABC\r\n\r\nDEFGH\r\n", 7});

  // Pieces of the line rules, strung together at random.
  const std::string pieces[] = {"\r",
                                "\n",
                                "\r\n",
                                "\n\r",
                                "\n\n",
                                "\0",
                                "\0\0\0",
                                "\x1A",
                                "A",
                                " ",
                                "Z  1",
                                "\t",
                                std::string(600, 'x')};
  std::mt19937 random(13);
  for (int n = 0; n < 3000; ++n) {
    std::string bytes;
    const int count = static_cast<int>(random() % 40);
    for (int k = 0; k < count; ++k) {
      const std::string& piece = pieces[random() % std::size(pieces)];
      // The mark ends the data: most logs get none, so that what follows counts.
      if (piece == "\x1A" && random() % 4 != 0) continue;
      bytes += piece;
    }
    logs.push_back({"pieces #" + std::to_string(n), bytes});
  }
  // Any bytes; and any bytes but the mark.
  for (int n = 0; n < 1000; ++n) {
    std::string bytes(random() % 300, '\0');
    for (char& c : bytes) {
      c = static_cast<char>(random() % 256);
      if (n % 2 == 1 && c == '\x1A') c = '\r';
    }
    logs.push_back({"bytes #" + std::to_string(n), bytes});
  }

  with_each_vector_width([&] {
    for (const Log& log : logs) {
      const ReferenceLoad expected = reference_load(log.bytes, log.store_room);
      for (bool mapped : {false, true}) {
        Loading loading(log.bytes, log.store_room);
        loading.files.set_maps_files(mapped);
        TransferLog loaded;
        const std::int16_t error = error_of([&] { loaded = loading.load(); });
        if (error != expected.error || dump(loaded.lines) != dump(expected.lines)) {
          ADD_FAILURE() << log.what << (mapped ? ", mapped" : ", read whole") << ": RunError "
                        << error << " and " << loaded.lines.size() << " lines, expected RunError "
                        << expected.error << " and " << expected.lines.size()
                        << " lines\nlog: " << quoted(log.bytes.substr(0, 300))
                        << "\nloaded:   " << dump(loaded.lines).substr(0, 600)
                        << "\nexpected: " << dump(expected.lines).substr(0, 600);
        }
        EXPECT_EQ(loading.files.contents(kLogPath), log.bytes) << log.what << ": the log changed";
      }
    }
  });
}

}  // namespace
}  // namespace telvix
