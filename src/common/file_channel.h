// Text files and record files, on the run's one file channel.
//
// The channel owns every open file, so that the run's exit path can close
// whatever a failure left open (close_all). The TextFile and RecordFile
// references that the open operations return stay valid for the channel's life.
// Every failure is a RunError, carrying the file's name and, for a failure
// of the host's, what the host said and which call met it; nothing is
// retried. Reading, writing or measuring a file that is no longer open raises
// RunError 52; closing it again does nothing.
//
// A file that is written is updated whole or not at all (file_update.cc,
// which also turns the host's errors into RunErrors). Before bytes go to
// it, room is reserved and the bytes they cover are kept, with the file's
// length; closing it syncs it (and, for a file the open created, its folder).
// When a write, the sync or the close fails, the file is put back as it was
// (its length and the kept bytes, synced) before the RunError is raised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "common/text.h"
#include "platform/file_system.h"

namespace telvix {

struct TextFile;
struct RecordFile;
class BlockMarks;  // common/byte_scan.h

class FileChannel {
 public:
  // Text files are read in blocks of `read_block` bytes, unless they are held
  // whole (hold_whole); the lines appended to a file go to it together, in
  // one write, when it is closed.
  static constexpr std::size_t kDefaultReadBlock = 512;

  explicit FileChannel(FileSystem& file_system, std::size_t read_block = kDefaultReadBlock);
  ~FileChannel();  // releases handles still held, without writing anything
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;

  FileSystem& file_system() { return file_system_; }
  const FileSystem& file_system() const { return file_system_; }
  std::size_t read_block() const { return read_block_; }

  // The exit path after a failure: closes every file still open, leaving it
  // as it was before its update (lines not yet written are dropped, records
  // written are put back). Then raises the failure of any putting back of
  // this channel's that did not succeed, whose file may hold part of its
  // update. With no file open and nothing put back it does nothing.
  void close_all();

  // What reached the disk: each file whose update was synced and kept, and
  // each whose putting back failed (it may hold part of its update), in the
  // order it happened.
  struct Outcome {
    std::string name;      // the completed DOS name
    bool kept = false;     // the update is in the file; false: the putting back failed
    bool created = false;  // the update's open made the file
  };
  const std::vector<Outcome>& outcomes() const { return outcomes_; }
  // The DOS name of the file named last; nullptr before the first.
  const DosName* newest_name() const { return newest_name_; }
  // How many file names have passed the file-name rule: each has its file.
  std::size_t named() const { return text_files_.size() + record_files_.size(); }

  // `watcher` is told just before each update first changes its file (a
  // write or a cut): from then on a file may hold part of the call.
  void set_change_watcher(std::function<void()> watcher) { change_watcher_ = std::move(watcher); }

  // Used by the file operations.
  TextFile& add(std::unique_ptr<TextFile> file);
  RecordFile& add(std::unique_ptr<RecordFile> file);
  void remember_put_back_failure(const DosName& name, RunError failure);
  void remember_kept(const DosName& name, bool created);
  void changing() {
    if (change_watcher_) change_watcher_();
  }

 private:
  FileSystem& file_system_;
  std::size_t read_block_;
  std::optional<RunError> put_back_failure_;
  std::vector<Outcome> outcomes_;
  const DosName* newest_name_ = nullptr;
  std::function<void()> change_watcher_;
  std::vector<std::unique_ptr<TextFile>> text_files_;
  std::vector<std::unique_ptr<RecordFile>> record_files_;
};

// The completed name of a file of the channel, for the facts of a failure
// that concerns it (text_file.cc, record_file.cc).
const DosName& name_of(const TextFile& file);
const DosName& name_of(const RecordFile& file);

// Text files (text_file.cc): lines ended by CR LF; a file's data ends at its
// last byte or at its first 1Ah byte.
inline constexpr char kEndOfData = '\x1A';
// Appending looks for the end-of-data mark only this far back from the end.
inline constexpr std::size_t kMarkSearchBytes = 128;
TextFile& open_input(FileChannel& channel, const Text& name);
Text read_line(TextFile& file);
bool at_end(TextFile& file);
// Opens a file for appending and locks it whole until it is closed, so that
// the end of its data found here is still the end when the lines go to it.
TextFile& open_append(FileChannel& channel, const Text& name);
// For a file opened for appending: how many bytes stand behind the
// end-of-data mark (1Ah) where the lines will go. Closing the file drops them.
std::uint64_t bytes_behind_mark(const TextFile& file);
void write_line(TextFile& file, const Text& line);
// Writes the lines (a file cut at an end-of-data mark is cut there first),
// syncs them to the disk and releases the file; a file that is not open is
// left alone.
void close_file(TextFile& file);

// A text file held whole in memory (held_text.cc).

// The bytes of a text file taken into memory whole by hold_whole: a private
// mapping of the file, or one buffer read from it. Lines taken from it are views into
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
// The next line of a file held whole: the same line read_line would return,
// but as a view into the held bytes instead of a copy. Its NULs are removed
// in place, by moving the bytes after them up. The same RunErrors as
// read_line; RunError 54 for a file not held whole.
std::string_view take_line(TextFile& file);
// Takes every line that is left with take_line, and at least one, even when
// at_end would already say there is none (a file with no data left raises
// RunError 62, as take_line does). The first `keep` lines are stored in
// `lines`; returns how many lines there were in all. The same RunErrors as
// take_line. `marks` then tell the blocks of the held bytes in which the
// byte `marked` stands in the lines, as the lines stand once their NULs are
// dropped: so that a search for that byte in a line need not read it all.
std::uint64_t take_every_line(TextFile& file, std::vector<std::string_view>& lines,
                              std::size_t keep, char marked, BlockMarks& marks);
// The line rules over bytes in memory, for what is only looked at: each line
// as take_line takes it from a file held whole, and what refuses a line as
// the RunError take_line would raise, returned instead. The lines' NULs are
// dropped in place, as take_line drops them.
class HeldLines {
 public:
  // Over `size` bytes at `data`, the data of the file `name`.
  HeldLines(char* data, std::size_t size, const DosName& name);
  ~HeldLines();
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;

  // Whether no line is left: after the last byte, or at a 1Ah mark.
  bool at_end();
  // The next line (there must be one: !at_end()), or nullopt with the
  // failure in *failure: RunError 5 for a line longer than a text holds,
  // numbered, on the file.
  std::optional<std::string_view> next(RunError* failure);
  // Where in the bytes the next line begins.
  std::size_t position() const;

 private:
  std::unique_ptr<TextFile> file_;
};

// Whether the held bytes are still the file's: false once a mapped file lost
// bytes below the mapping (cut short, or a failing device), which then read as
// zeros. Asked before the file is closed.
bool held_intact(TextFile& file);
// Hands the held bytes over, so that the lines taken stay valid after the
// file is closed; the file then has no more data.
HeldText release_held(TextFile& file);

// Record files (record_file.cc) of fixed-length records numbered from 1. A missing file is
// created empty; a record past the end reads as zero bytes. A read fills the
// area (of its own length, at most the record length) and a write sends it;
// every write has reached the file when write_record returns.
RecordFile& open_record_file(FileChannel& channel, const Text& name, std::int32_t record_length);
// Locks `count` records from record `number` on (0: every record from there
// on, those not yet written too) until the file is closed, against every
// other program that honours locks, waiting a while for one that holds them.
void lock_records(RecordFile& file, std::int32_t number, std::int32_t count);
// Returns how many of the area's bytes the file held; the rest read as zeros.
std::size_t read_record(RecordFile& file, std::int32_t number, Text& area);
// The same read for a record that is only looked at: the RunError number
// read_record would raise (the area is then left as it was), 0 when it read,
// with `*held` set as read_record returns it.
std::int16_t read_record_failure(RecordFile& file, std::int32_t number, Text& area,
                                 std::size_t* held);
void write_record(RecordFile& file, std::int32_t number, const Text& area);
std::uint32_t file_length(RecordFile& file);
void close_record_file(RecordFile& file);

}  // namespace telvix
