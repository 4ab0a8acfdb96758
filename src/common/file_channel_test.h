// What the tests of the file channel share: the fake disk with a log of the
// calls the channel makes, and a fixture that reads and appends whole files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/file_channel.h"
#include "common/run_error.h"
#include "testing/fake_file_system.h"
#include "testing/test_support.h"

namespace telvix {

inline constexpr int kNoError = -1;

// The lines one per row, each as a byte dump.
inline std::string dump_lines(const std::vector<Text>& lines) {
  std::string out;
  for (const Text& line : lines) out += "[" + dump(line) + "]\n";
  return out;
}

// Bytes that show where they came from: byte i is 'a' + i % 26.
inline std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

inline std::string zeros(std::size_t size) { return std::string(size, '\0'); }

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
    return reserves ? FakeFileSystem::reserve(handle, offset, length) : HostError();
  }
  HostError sync_folder(const DosName& name) override {
    calls.push_back({"syncfolder"});
    return FakeFileSystem::sync_folder(name);
  }

  // false: a file system that cannot reserve room, so that only the write
  // finds the disk full.
  bool reserves = true;
};

inline std::ostream& operator<<(std::ostream& out, const WatchedFileSystem::Call& call) {
  return out << call.kind << "(" << call.offset << ", " << call.size << ")";
}

inline constexpr char kName[] = "test.txt";
inline constexpr char kPath[] = "C:\\TEST.TXT";

// A line longer than a read block.
inline const std::string k600(600, 'x');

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

}  // namespace telvix
