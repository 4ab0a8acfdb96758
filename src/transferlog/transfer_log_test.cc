#include "transferlog/transfer_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "testing/fake_file_system.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

constexpr char kLogPath[] = "C:\\DSZ.LOG";

// Each line in quotes, printable bytes as they are, every other byte as \xNN.
std::string dump(const std::vector<Text>& lines) {
  std::string out;
  for (const Text& line : lines) out += quoted(line) + " ";
  return out;
}

std::string repeated_lines(std::size_t count) {
  std::string text;
  text.reserve(count * 6);
  for (std::size_t i = 0; i < count; ++i) text += "Z  1\r\n";
  return text;
}

// Forwards to a FakeFileSystem, and gives a file new contents just before it
// is opened for the `open_number`th time: the log changing between the passes.
class ChangingFileSystem : public FileSystem {
 public:
  ChangingFileSystem(FakeFileSystem& files, std::string path, std::size_t open_number,
                     std::string contents)
      : files_(files),
        path_(std::move(path)),
        open_number_(open_number),
        contents_(std::move(contents)) {}

  char current_drive() const override { return files_.current_drive(); }
  std::optional<std::vector<std::string>> current_directory(char drive) const override {
    return files_.current_directory(drive);
  }
  HostError open(const DosName& name, Access access, FileHandle* handle) override {
    if (FakeFileSystem::key_of(name) == path_ && ++opens_ == open_number_) {
      files_.add_file(path_, contents_);
    }
    return files_.open(name, access, handle);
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
  HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    return files_.lock(handle, offset, length);
  }
  HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    return files_.reserve(handle, offset, length);
  }
  HostError sync_folder(const DosName& name) override { return files_.sync_folder(name); }

 private:
  FakeFileSystem& files_;
  std::string path_;
  std::size_t open_number_;
  std::string contents_;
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

TEST_F(TransferLogTest, ReadingPassTakesExactlyTheCountedLines) {
  struct Case {
    const char* what;
    std::string at_second_open;
    std::int16_t error;
    std::vector<Text> lines;
  };
  const Case cases[] = {
      {"lost a line", "A\r\nB\r\n", error::kInputPastEnd, {}},
      {"gained a line", "A\r\nB\r\nC\r\nD\r\n", -1, {"A", "B", "C"}},
      {"changed, same count", "X\r\nY\r\nZ", -1, {"X", "Y", "Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    files.add_file(kLogPath, "A\r\nB\r\nC\r\n");
    ChangingFileSystem changing(files, kLogPath, 2, c.at_second_open);
    FileChannel channel(changing);
    TextStore store;
    TransferLog log;
    const std::int16_t error = error_of([&] { log = load_transfer_log(channel, store, kLogPath); });
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(dump(log.lines), dump(c.lines));
  }
}

}  // namespace
}  // namespace telvix
