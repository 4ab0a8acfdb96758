// Text files and record files, on the run's one file channel.
//
// The channel owns every open file, so that the run's exit path can close
// whatever a failure left open (close_all). The TextFile and RecordFile
// references that the open operations return stay valid for the channel's life.
// Every failure is a RunError; nothing is retried. Reading, writing or measuring
// a file that is no longer open raises RunError 52; closing it again does
// nothing. Closing a file that was written syncs it to the disk first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/file_system.h"

namespace telvix {

struct TextFile;
struct RecordFile;

class FileChannel {
 public:
  // Text files are read in blocks of `read_block` bytes, unless they are held
  // whole (hold_whole); writing always goes through a 512-byte buffer.
  static constexpr std::size_t kWriteBlock = 512;
  static constexpr std::size_t kDefaultReadBlock = 512;

  explicit FileChannel(FileSystem& file_system, std::size_t read_block = kDefaultReadBlock);
  ~FileChannel();  // releases handles still held, without writing anything
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;

  FileSystem& file_system() { return file_system_; }
  std::size_t read_block() const { return read_block_; }

  // Closes every file still open, writing out what is buffered. With no file
  // open it does nothing.
  void close_all();

  // Used by the file operations.
  TextFile& add(std::unique_ptr<TextFile> file);
  RecordFile& add(std::unique_ptr<RecordFile> file);

 private:
  FileSystem& file_system_;
  std::size_t read_block_;
  std::vector<std::unique_ptr<TextFile>> text_files_;
  std::vector<std::unique_ptr<RecordFile>> record_files_;
};

// Text files: lines ended by CR LF; a file's data ends at its last byte or at
// its first 1Ah byte.
TextFile& open_input(FileChannel& channel, const Text& name);
Text read_line(TextFile& file);
bool at_end(TextFile& file);

// A text file's bytes taken into memory whole (hold_whole): a private mapping
// of the file, or one buffer read from it. Lines taken from it are views into
// these bytes; moving it leaves them where they are.
class HeldText {
 public:
  HeldText() = default;
  // Bytes put together in memory, for instance lines made up by a test.
  explicit HeldText(std::unique_ptr<char[]> buffer);
  explicit HeldText(std::unique_ptr<FileMapping> mapping);

  char* data() const { return data_; }
  const FileMapping* mapping() const { return mapping_.get(); }
  // The bytes [offset, offset + length) will not be looked at again.
  void drop(std::size_t offset, std::size_t length) {
    if (mapping_ != nullptr) mapping_->drop(offset, length);
  }

 private:
  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<FileMapping> mapping_;
  char* data_ = nullptr;
};

// Takes the whole data of a file just opened for reading into memory at once,
// as long as the file is now: mapped where the file system maps files and
// `may_map` allows, otherwise in one read. From then on nothing more is read
// from the file; read_line, at_end and take_line work on the bytes in memory.
void hold_whole(TextFile& file, bool may_map = true);
// The next line of a file held whole, as read_line gives it, but left where it
// stands: its NULs are taken out in place, so that the line is a view into the
// held bytes. The same RunErrors as read_line; RunError 54 for a file not held
// whole.
std::string_view take_line(TextFile& file);
// take_line until at_end, the first line included whatever at_end says
// before it: the first `keep` lines go into `lines`, and the count of all of
// them comes back. The same RunErrors as take_line.
std::uint64_t take_every_line(TextFile& file, std::vector<std::string_view>& lines,
                              std::size_t keep);
// Whether the held bytes are still the file's: false once a mapped file lost
// bytes below the mapping (cut short, or a failing device), which then read as
// zeros. Asked before the file is closed.
bool held_intact(TextFile& file);
// Hands the held bytes over, so that the lines taken stay valid after the
// file is closed; the file then has no more data.
HeldText release_held(TextFile& file);
TextFile& open_append(FileChannel& channel, const Text& name);
void write_line(TextFile& file, const Text& line);
// Writes out what is buffered (synced to the disk) and releases the file; a
// file that is not open is left alone.
void close_file(TextFile& file);

// Record files of fixed-length records numbered from 1. A missing file is
// created empty; a record past the end reads as zero bytes. A read fills the
// area (of its own length, at most the record length) and a write sends it;
// every write has reached the file when write_record returns.
RecordFile& open_record_file(FileChannel& channel, const Text& name, std::int32_t record_length);
void read_record(RecordFile& file, std::int32_t number, Text& area);
void write_record(RecordFile& file, std::int32_t number, const Text& area);
std::uint32_t file_length(RecordFile& file);
void close_record_file(RecordFile& file);

}  // namespace telvix
