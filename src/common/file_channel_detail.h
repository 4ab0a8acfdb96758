// What the parts of the file channel share, and no other code includes: the
// open files themselves, the bytes the line rules look at, and the steps of
// an update that is made whole or not at all.
//
// text_file.cc reads and appends text files, held_text.cc works on a text
// file held whole in memory, record_file.cc reads and writes record files,
// file_update.cc makes and undoes the updates and turns host errors into
// RunErrors, and file_channel.cc keeps the open files and closes them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_channel.h"
#include "common/file_name.h"
#include "common/run_error.h"

namespace telvix {

namespace file_channel_detail {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr std::size_t kMaxLineLength = 32766;
constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::uint32_t>::max();

// What the steps that must finish their work (release a handle) before they
// raise hand back: the failure, or none.
using Failure = std::optional<RunError>;
// 0 stands for "no failure" where only a RunError number is handed back.
constexpr std::int16_t kNoFailure = 0;

enum class TextMode { kInput, kAppend };

// What is needed to put a file that is being written back as it was.
struct Update {
  bool created = false;  // the open made the file
  bool changed = false;  // a cut or a write was begun: the file may differ
  bool resized = false;  // its length may differ
  std::uint64_t old_length = 0;
  // What goes back over each write, with its position, oldest first: the old
  // bytes it covered, then zeros as far as it reached past the old end.
  std::vector<std::pair<std::uint64_t, std::string>> kept;
};

}  // namespace file_channel_detail

struct TextFile {
  FileChannel* channel = nullptr;
  file_channel_detail::TextMode mode = file_channel_detail::TextMode::kInput;
  DosName name;
  bool open = false;
  FileHandle handle = -1;
  // Reading by blocks: the block last read. Appending: the lines, all written
  // at close.
  std::string buffer;
  // Reading: `data` points at the bytes read from the file, of which there
  // are `valid`; `next` is the index of the next byte to take. These bytes
  // are the block in `buffer`, or the whole data once it is held. `lines`
  // counts the lines taken, so that a failure can tell on which it stands.
  char* data = nullptr;
  std::size_t valid = 0;
  std::size_t next = 0;
  std::uint64_t lines = 0;
  bool more_data = false;
  // The whole data is in memory (hold_whole): nothing more is read.
  bool whole = false;
  HeldText held;
  // The file position of the next block to read, or where the lines go.
  std::uint64_t position = 0;
  // Appending: the bytes behind the end-of-data mark, which the lines replace.
  std::uint64_t behind_mark = 0;
  file_channel_detail::Update update;
};

struct RecordFile {
  FileChannel* channel = nullptr;
  DosName name;
  bool open = false;
  FileHandle handle = -1;
  std::int32_t record_length = 0;
  // The file's length, once the first write has measured it.
  std::optional<std::uint64_t> length;
  file_channel_detail::Update update;
};

namespace file_channel_detail {

// --- Host errors as RunErrors (file_update.cc) ---

// The operations whose host failures raise RunErrors, one column each of the
// failure table. Opening for reading and writing, and creating a missing file,
// come twice: a file still reported missing after its creation raises 53 for
// a text append and 75 for a record file.
enum class FileOperation {
  kRead,   // reading, and a file's length
  kWrite,  // locking, reserving room, writing, cutting; syncing and closing a
           // written file, and syncing its folder
  kOpenInput,
  kOpenAppend,
  kCreateAppend,
  kOpenRecord,
  kCreateRecord,
};

// The RunError number that `error` raises in `operation`; 0 for
// HostError::kNone.
std::int16_t failure_of(HostError error, FileOperation operation);

// The RunError that `error`, the answer of `call` on the file `name`, raises
// in `operation`, carrying them all; none for HostError::kNone.
Failure host_failure(HostError error, FileOperation operation, FileCall call, const DosName& name);
// The same raised, for an error that is not kNone.
[[noreturn]] void raise_host_failure(HostError error, FileOperation operation, FileCall call,
                                     const DosName& name);
// A failure of `number` that is not the host's, on the file `name`.
RunError file_failure(std::int16_t number, const DosName& name);
// RunError 61 for a write of `name` that the disk cut short; `write` is what
// the write answered beside its short count.
RunError short_write_failure(HostError write, const DosName& name);

// --- The update made whole or not at all (file_update.cc) ---

// Opens an existing file for reading and writing, or creates a missing one
// empty and opens that (`*created` is then set); `open` and `create` name the
// operations whose failures these are.
FileHandle open_for_update(FileSystem& file_system, const DosName& name, FileOperation open,
                           FileOperation create, bool* created);

// Releases a handle whatever its close reports: one for reading and writing
// outlives a failed close, and is closed once more.
void release(FileSystem& file_system, FileHandle handle, bool read_write);

// Puts a file that its update may have changed back as it was. When this
// fails, the failure that called for it stays the one reported, and the
// channel keeps this one for its close_all.
void put_back(FileChannel& channel, FileHandle handle, const DosName& name, Update& update);

// An update is about to change its file for the first time: the channel's
// change watcher is told.
inline void begin_change(FileChannel& channel, Update& update) {
  if (!update.changed) channel.changing();
  update.changed = true;
}

// After an update failed: puts the file back, releases it, and returns
// `failure` for the caller to raise.
RunError give_up(FileChannel& channel, FileHandle handle, const DosName& name, Update& update,
                 RunError failure);

// Ends an update: syncs the file, then the folder of a file the open created,
// then closes the file. When any of these fails, the file is put back and the
// failure returned; otherwise none.
Failure settle(FileChannel& channel, FileHandle handle, const DosName& name, Update& update);

// --- Checks that every file operation makes ---

inline void require_open(bool open, const DosName& name) {
  if (!open) raise_error(file_failure(error::kBadFileNameOrNumber, name));
}

inline void require_input(const TextFile& file) {
  require_open(file.open, file.name);
  if (file.mode != TextMode::kInput) raise_error(file_failure(error::kBadFileMode, file.name));
}

// --- Reading text (text_file.cc), shared with the text held whole ---

// The next byte of the data, left in place; nullopt at the end of the data
// (no byte left, or the 1Ah mark), which clears more_data for good. A file
// read by blocks reads its next block when the bytes read so far are used up.
inline std::optional<char> peek(TextFile& file) {
  if (!file.more_data) return std::nullopt;
  if (file.next == file.valid) {
    if (file.whole) {
      file.more_data = false;
      return std::nullopt;
    }
    std::size_t got = 0;
    const HostError error = file.channel->file_system().read(
        file.handle, file.position, file.buffer.data(), file.buffer.size(), &got);
    if (error != HostError::kNone) {
      raise_host_failure(error, FileOperation::kRead, FileCall::kRead, file.name);
    }
    got = std::min(got, file.buffer.size());
    file.position += got;
    file.valid = got;
    file.next = 0;
    if (got == 0) {
      file.more_data = false;
      return std::nullopt;
    }
  }
  const char c = file.data[file.next];
  if (c == kEndOfData) {
    file.more_data = false;
    return std::nullopt;
  }
  return c;
}

// A line taken where it stands in the held data. Bytes that stay in the line
// move up over the NULs dropped before them; a line without NULs is not
// written to at all, so that a mapped page is copied only when a line on it
// holds a NUL.
class LineInPlace {
 public:
  explicit LineInPlace(char* start) : start_(start), end_(start) {}
  void append(const char* from, std::size_t count) {
    if (from != end_) std::memmove(end_, from, count);
    end_ += count;
  }
  std::size_t size() const { return static_cast<std::size_t>(end_ - start_); }
  std::string_view text() const { return {start_, size()}; }

 private:
  char* start_;
  char* end_;
};

// The line rules, for read_line (the line goes into a Text) and take_line
// (it stays in the held data, a LineInPlace). Each piece of the line is
// passed to `line.append` in order, as a pointer into the bytes read and a
// count. Returns the RunError number of what refuses the line (62: no data
// left; 5: longer than a text holds), 0 for a line taken; the caller raises
// it or hands it on. A read of the next block that fails raises.
template <typename Line>
std::int16_t cut_line(TextFile& file, Line& line);

// The RunError of a refused line, the one after the `file.lines` taken: for
// a line too long, the limit it passed and one byte more as its length.
RunError line_failure(const TextFile& file, std::int16_t refusal);

// --- Closing (text_file.cc, record_file.cc) ---

// After a failure elsewhere: leaves a file as it was before its update, and
// releases it. Lines not yet written are dropped.
void abandon(TextFile& file);
void abandon(RecordFile& file);

}  // namespace file_channel_detail

}  // namespace telvix
