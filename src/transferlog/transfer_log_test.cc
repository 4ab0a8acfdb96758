#include "transferlog/transfer_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "testing/fake_file_system.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"

namespace telvix {
namespace {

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
std::string repeated_lines(std::size_t count) {
  std::string text;
  text.reserve(count * 6);
  for (std::size_t i = 0; i < count; ++i) text += "Z  1\r\n";
  return text;
}

// A mapping made by copying the file's bytes; `lost` is what lost_bytes says.
class CopiedMapping : public FileMapping {
 public:
  CopiedMapping(std::string bytes, bool lost) : bytes_(std::move(bytes)), lost_(lost) {}
  char* data() override { return bytes_.data(); }
  std::size_t size() const override { return bytes_.size(); }
  bool lost_bytes() const override { return lost_; }

 private:
  std::string bytes_;
  bool lost_;
};

// Forwards to a FakeFileSystem and maps the files it is asked to map. Just
// after mapping one it can give the file new contents (a log changed while it
// is read) and make the mapping report lost bytes.
class MappingFileSystem : public FileSystem {
 public:
  MappingFileSystem(FakeFileSystem& files, std::optional<std::string> contents_after_map,
                    bool lose_bytes)
      : files_(files),
        contents_after_map_(std::move(contents_after_map)),
        lose_bytes_(lose_bytes) {}

  std::size_t maps() const { return maps_; }
  std::size_t opens() const { return opens_; }

  char current_drive() const override { return files_.current_drive(); }
  std::optional<std::vector<std::string>> current_directory(char drive) const override {
    return files_.current_directory(drive);
  }
  HostError open(const DosName& name, Access access, FileHandle* handle) override {
    ++opens_;
    const HostError error = files_.open(name, access, handle);
    if (error == HostError::kNone) keys_[*handle] = FakeFileSystem::key_of(name);
    return error;
  }
  HostError create(const DosName& name) override { return files_.create(name); }
  HostError read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 std::size_t* got) override {
    return files_.read(handle, offset, buffer, size, got);
  }
  HostError write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t* written) override {
    return files_.write(handle, offset, data, size, written);
  }
  HostError length(FileHandle handle, std::uint64_t* length) override {
    return files_.length(handle, length);
  }
  HostError truncate(FileHandle handle, std::uint64_t length) override {
    return files_.truncate(handle, length);
  }
  HostError sync(FileHandle handle) override { return files_.sync(handle); }
  HostError close(FileHandle handle) override { return files_.close(handle); }
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override {
    ++maps_;
    const std::string& key = keys_.at(handle);
    std::string bytes = files_.contents(key).value().substr(0, static_cast<std::size_t>(length));
    if (contents_after_map_) files_.add_file(key, *contents_after_map_);
    return std::make_unique<CopiedMapping>(std::move(bytes), lose_bytes_);
  }

 private:
  FakeFileSystem& files_;
  std::optional<std::string> contents_after_map_;
  bool lose_bytes_;
  std::map<FileHandle, std::string> keys_;
  std::size_t maps_ = 0;
  std::size_t opens_ = 0;
};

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
    Loading loading(repeated_lines(16382) + "Z  newest");
    const TransferLog log = loading.load();
    ASSERT_EQ(log.lines.size(), 16383U);
    EXPECT_EQ(log.lines.front(), "Z  1");
    EXPECT_EQ(log.lines.back(), "Z  newest");
  }
  for (std::size_t count : {16384U, 70000U}) {
    SCOPED_TRACE(count);
    Loading loading(repeated_lines(count));
    EXPECT_EQ(loading.load_error(), error::kSubscriptOutOfRange);
    EXPECT_EQ(loading.files.open_handle_count(), 0U);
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
      EXPECT_EQ(call.size, contents.size() + 1);  // one byte more finds the end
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
    MappingFileSystem mapping(files, c.contents_after_map, c.lose_bytes);
    FileChannel channel(mapping);
    TextStore store;
    TransferLog log;
    const std::int16_t error = error_of([&] { log = load_transfer_log(channel, store, kLogPath); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(dump(log.lines), dump(c.lines));
    EXPECT_EQ(mapping.opens(), c.opens);
    EXPECT_EQ(mapping.maps(), 1U) << "read again by plain reads";
    channel.close_all();  // as the run's exit path does after a failure
    EXPECT_EQ(files.open_handle_count(), 0U);
  }
}

}  // namespace
}  // namespace telvix
