#include "common/file_channel.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "common/byte_scan.h"
#include "common/file_name.h"
#include "common/run_error.h"

namespace telvix {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfData = '\x1A';
constexpr std::size_t kMaxLineLength = 32766;
// Appending looks for the end-of-data mark only this far back from the end.
constexpr std::size_t kMarkSearchBytes = 128;
constexpr std::int32_t kMaxRecordLength = 32767;
constexpr std::uint64_t kMaxPosition = std::numeric_limits<std::uint32_t>::max();

// 0 stands for "no failure" in the steps below that must finish their work
// (release a handle) before they raise.
constexpr std::int16_t kNoFailure = 0;

enum class TextMode { kInput, kAppend };

// What is needed to put a file that is being written back as it was.
struct Update {
  bool created = false;  // the open made the file
  bool changed = false;  // a cut or a write was begun: the file may differ
  bool resized = false;  // its length may differ
  std::uint64_t old_length = 0;
  // The old bytes that the writes cover, each with its position, oldest first.
  std::vector<std::pair<std::uint64_t, std::string>> kept;
};

}  // namespace

struct TextFile {
  FileChannel* channel = nullptr;
  TextMode mode = TextMode::kInput;
  DosName name;
  bool open = false;
  FileHandle handle = -1;
  // Reading by blocks: the block last read. Appending: the lines, all written
  // at close.
  std::string buffer;
  // Reading: the bytes in hand, `valid` of them, `next` the next to take; the
  // block in `buffer`, or the whole data once it is held.
  char* data = nullptr;
  std::size_t valid = 0;
  std::size_t next = 0;
  bool more_data = false;
  // The whole data is in hand (hold_whole): nothing more is read.
  bool whole = false;
  HeldText held;
  // The file position of the next block to read, or where the lines go.
  std::uint64_t position = 0;
  Update update;
};

struct RecordFile {
  FileChannel* channel = nullptr;
  DosName name;
  bool open = false;
  FileHandle handle = -1;
  std::int32_t record_length = 0;
  // The file's length, once the first write has measured it.
  std::optional<std::uint64_t> length;
  Update update;
};

namespace {

// The operations whose host failures raise RunErrors, one column each of the
// table below. Opening for reading and writing, and creating a missing file,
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
constexpr std::size_t kFileOperations = static_cast<std::size_t>(FileOperation::kCreateRecord) + 1;

struct FailureRow {
  HostError error;
  std::int16_t by_operation[kFileOperations];
};

constexpr std::int16_t kOk = kNoFailure;
constexpr std::int16_t kMissing = error::kFileNotFound;        // 53
constexpr std::int16_t kNoRoom = error::kDiskFull;             // 61
constexpr std::int16_t kTooMany = error::kTooManyFiles;        // 67
constexpr std::int16_t kDenied = error::kPermissionDenied;     // 70
constexpr std::int16_t kAccess = error::kPathFileAccessError;  // 75
constexpr std::int16_t kNoPath = error::kPathNotFound;         // 76

// The RunError that each host error raises in each operation; one row per
// HostError, in the order of its values.
using Host = HostError;
// clang-format off
constexpr FailureRow kFailureTable[] = {
    //                      read      write     open      open      create    open      create
    //                                          input     append    append    record    record
    {Host::kNone,          {kOk,      kOk,      kOk,      kOk,      kOk,      kOk,      kOk}},
    {Host::kFileNotFound,  {kAccess,  kAccess,  kMissing, kMissing, kMissing, kAccess,  kAccess}},
    {Host::kPathNotFound,  {kAccess,  kAccess,  kNoPath,  kNoPath,  kNoPath,  kNoPath,  kNoPath}},
    {Host::kAccessDenied,  {kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess}},
    {Host::kLockViolation, {kDenied,  kDenied,  kDenied,  kDenied,  kAccess,  kDenied,  kAccess}},
    {Host::kDirectoryFull, {kAccess,  kAccess,  kMissing, kAccess,  kTooMany, kAccess,  kTooMany}},
    {Host::kNoSpace,       {kAccess,  kNoRoom,  kMissing, kAccess,  kAccess,  kAccess,  kAccess}},
    {Host::kNameClash,     {kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess,  kAccess}},
    {Host::kIoError,       {kAccess,  kAccess,  kMissing, kAccess,  kAccess,  kAccess,  kAccess}},
};
// clang-format on

constexpr bool rows_in_order() {
  for (std::size_t i = 0; i < std::size(kFailureTable); ++i) {
    if (static_cast<std::size_t>(kFailureTable[i].error) != i) return false;
  }
  return std::size(kFailureTable) == static_cast<std::size_t>(HostError::kIoError) + 1;
}
static_assert(rows_in_order(), "one row per HostError, in order");

std::int16_t failure_of(HostError error, FileOperation operation) {
  return kFailureTable[static_cast<std::size_t>(error)]
      .by_operation[static_cast<std::size_t>(operation)];
}

// Opens an existing file for reading and writing, or creates a missing one
// empty and opens that (`*created` then set); `open` and `create` say whose
// failures these are.
FileHandle open_for_update(FileSystem& file_system, const DosName& name, FileOperation open,
                           FileOperation create, bool* created) {
  FileHandle handle = -1;
  *created = false;
  HostError error = file_system.open(name, FileSystem::Access::kReadWrite, &handle);
  if (error == HostError::kFileNotFound) {
    const HostError made = file_system.create(name);
    if (made != HostError::kNone) raise_error(failure_of(made, create));
    *created = true;
    error = file_system.open(name, FileSystem::Access::kReadWrite, &handle);
  }
  if (error != HostError::kNone) raise_error(failure_of(error, open));
  return handle;
}

void require_open(bool open) {
  if (!open) raise_error(error::kBadFileNameOrNumber);
}

// --- Reading ---

// The next byte of the data, left in place; nullopt at the end of the data
// (no byte left, or the 1Ah mark), which clears more_data for good.
std::optional<char> peek(TextFile& file) {
  if (!file.more_data) return std::nullopt;
  if (file.next == file.valid) {
    if (file.whole) {
      file.more_data = false;
      return std::nullopt;
    }
    std::size_t got = 0;
    const HostError error = file.channel->file_system().read(
        file.handle, file.position, file.buffer.data(), file.buffer.size(), &got);
    if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kRead));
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

// The bytes read_line must look at one by one; every other byte goes into the
// line as it is.
bool is_line_control(char c) {
  return c == kCarriageReturn || c == kLineFeed || c == '\0' || c == kEndOfData;
}

// The first byte in [from, end) that read_line must look at by itself. All
// four such bytes are control characters.
const char* find_line_control(const char* from, const char* end) {
  return find_control_byte_if(from, end, is_line_control);
}

// The first byte in [from, end) that is not a NUL, a word at a time.
const char* skip_nuls(const char* from, const char* end) {
  const auto word_at = [](const char* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  while (end - from >= 32 &&
         (word_at(from) | word_at(from + 8) | word_at(from + 16) | word_at(from + 24)) == 0) {
    from += 32;
  }
  while (end - from >= 8 && word_at(from) == 0) from += 8;
  while (from < end && *from == '\0') ++from;
  return from;
}

// Takes the run of NULs in hand from `next` on. Held data is passed a
// stretch at a time, and the memory of each stretch passed is given back at
// once: a log of NULs keeps nothing of them.
void skip_nul_run(TextFile& file) {
  constexpr std::size_t kStretch = std::size_t{1} << 20;
  const char* const end = file.data + file.valid;
  const char* at = file.data + file.next;
  for (;;) {
    const char* const stretch_end =
        end - at > static_cast<std::ptrdiff_t>(kStretch) ? at + kStretch : end;
    const char* const stop = skip_nuls(at, stretch_end);
    if (stop < stretch_end || stretch_end == end) {
      at = stop;
      break;
    }
    file.held.drop(static_cast<std::size_t>(at - file.data), kStretch);
    at = stretch_end;
  }
  file.next = static_cast<std::size_t>(at - file.data);
}

void require_input(const TextFile& file) {
  require_open(file.open);
  if (file.mode != TextMode::kInput) raise_error(error::kBadFileMode);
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
// (it stays in the held data): `line` is given each piece of the line in
// order, as a pointer into the bytes in hand and a count.
template <typename Line>
void cut_line(TextFile& file, Line& line) {
  std::optional<char> c = peek(file);
  if (!c) raise_error(error::kInputPastEnd);
  bool after_line_feed = false;
  while (c) {
    if (!is_line_control(*c)) {
      // A run of ordinary bytes goes into the line in one piece.
      const char* const from = file.data + file.next;
      const char* const stop = find_line_control(from, file.data + file.valid);
      const auto run = static_cast<std::size_t>(stop - from);
      if (run > kMaxLineLength - line.size()) raise_error(error::kIllegalFunctionCall);
      line.append(from, run);
      file.next += run;
      // The usual line end, CR LF, with both bytes in hand.
      if (file.valid - file.next >= 2 && stop[0] == kCarriageReturn && stop[1] == kLineFeed) {
        file.next += 2;
        break;
      }
      after_line_feed = false;
      c = peek(file);
      continue;
    }
    ++file.next;
    if (*c == kCarriageReturn && !after_line_feed) {
      const std::optional<char> following = peek(file);
      if (following && *following == kLineFeed) ++file.next;
      break;
    }
    after_line_feed = *c == kLineFeed;
    if (*c == '\0') {
      // The NULs in hand that follow are dropped with it.
      skip_nul_run(file);
    } else {
      if (line.size() == kMaxLineLength) raise_error(error::kIllegalFunctionCall);
      line.append(file.data + file.next - 1, 1);
    }
    c = peek(file);
  }
}

// --- Appending ---

// Where appending starts: the first 1Ah among the last 128 bytes, or the end.
// `*hidden` takes the bytes from there to the end, which the lines replace.
std::int16_t find_append_start(FileSystem& file_system, FileHandle handle, std::uint64_t* length,
                               std::uint64_t* start, std::string* hidden) {
  HostError error = file_system.length(handle, length);
  if (error != HostError::kNone) return failure_of(error, FileOperation::kRead);
  *start = *length;
  const std::uint64_t from = *length > kMarkSearchBytes ? *length - kMarkSearchBytes : 0;
  const auto wanted = static_cast<std::size_t>(*length - from);
  char tail[kMarkSearchBytes];
  std::size_t have = 0;
  if (wanted > 0) {
    error = file_system.read(handle, from, tail, wanted, &have);
    if (error != HostError::kNone) return failure_of(error, FileOperation::kRead);
    have = std::min(have, wanted);
  }
  const char* const end = tail + have;
  const char* const mark = std::find(static_cast<const char*>(tail), end, kEndOfData);
  if (mark != end) {
    *start = from + static_cast<std::uint64_t>(mark - tail);
    hidden->assign(mark, end);
  }
  return kNoFailure;
}

// Releases a handle whatever its close reports: one for reading and writing
// outlives a failed close, and is closed once more.
void release(FileSystem& file_system, FileHandle handle, bool read_write) {
  if (file_system.close(handle) != HostError::kNone && read_write) file_system.close(handle);
}

// Puts a file that its update may have changed back as it was: its old length
// (the update locked every byte it may have changed), then the old bytes the
// writes covered, the latest write's first; then syncs it. A failure of this
// leaves the failure that called for it the one reported; the channel keeps
// it for its close_all.
void put_back(FileChannel& channel, FileHandle handle, Update& update) {
  if (!update.changed) return;
  FileSystem& file_system = channel.file_system();
  HostError error = HostError::kNone;
  if (update.resized) error = file_system.truncate(handle, update.old_length);
  for (auto kept = update.kept.rbegin(); kept != update.kept.rend() && error == HostError::kNone;
       ++kept) {
    std::size_t written = 0;
    error =
        file_system.write(handle, kept->first, kept->second.data(), kept->second.size(), &written);
    if (error == HostError::kNone && written < kept->second.size()) error = HostError::kNoSpace;
  }
  if (error == HostError::kNone) error = file_system.sync(handle);
  const bool created = update.created;
  update = Update{};
  update.created = created;
  if (error != HostError::kNone) {
    channel.remember_put_back_failure(failure_of(error, FileOperation::kWrite));
  }
}

// After a failure of an update: the file put back and released; gives the
// failure to raise.
std::int16_t give_up(FileChannel& channel, FileHandle handle, Update& update,
                     std::int16_t failure) {
  put_back(channel, handle, update);
  release(channel.file_system(), handle, true);
  return failure;
}

// The end of an update: the file synced, then the folder of a file the open
// created, then the file released. A failure of any of them puts the file back.
std::int16_t settle(FileChannel& channel, FileHandle handle, const DosName& name, Update& update) {
  FileSystem& file_system = channel.file_system();
  HostError error = file_system.sync(handle);
  if (error == HostError::kNone && update.created) error = file_system.sync_folder(name);
  if (error == HostError::kNone) error = file_system.close(handle);
  if (error == HostError::kNone) {
    update = Update{};
    return kNoFailure;
  }
  return give_up(channel, handle, update, failure_of(error, FileOperation::kWrite));
}

// Writes the lines where appending starts, in one write: a file cut at an
// end-of-data mark is cut there first, so that the bytes that the mark hid
// never stand behind new lines, and room is reserved before a byte goes out.
std::int16_t write_lines(TextFile& file) {
  FileSystem& file_system = file.channel->file_system();
  Update& update = file.update;
  const std::uint64_t end = file.position + file.buffer.size();
  update.changed = true;
  update.resized = file.position < update.old_length || end > update.old_length;
  HostError error = HostError::kNone;
  if (file.position < update.old_length) error = file_system.truncate(file.handle, file.position);
  if (error == HostError::kNone) {
    error = file_system.reserve(file.handle, file.position, file.buffer.size());
  }
  if (error != HostError::kNone) return failure_of(error, FileOperation::kWrite);
  std::size_t written = 0;
  error = file_system.write(file.handle, file.position, file.buffer.data(), file.buffer.size(),
                            &written);
  if (error != HostError::kNone) return failure_of(error, FileOperation::kWrite);
  return written < file.buffer.size() ? error::kDiskFull : kNoFailure;
}

// Closes a text file, always releasing its handle; returns the first failure.
std::int16_t finish(TextFile& file) {
  if (!file.open) return kNoFailure;
  file.open = false;
  if (file.name.null_device) return kNoFailure;
  FileChannel& channel = *file.channel;
  if (file.mode == TextMode::kInput) {
    // A file only read has lost nothing when its release fails.
    release(channel.file_system(), file.handle, false);
    return kNoFailure;
  }
  if (file.buffer.empty()) {
    release(channel.file_system(), file.handle, true);
    return kNoFailure;
  }
  const std::int16_t failure = write_lines(file);
  file.buffer.clear();
  if (failure != kNoFailure) return give_up(channel, file.handle, file.update, failure);
  return settle(channel, file.handle, file.name, file.update);
}

std::int16_t finish(RecordFile& file) {
  if (!file.open) return kNoFailure;
  file.open = false;
  if (file.name.null_device) return kNoFailure;
  if (!file.update.changed) {
    release(file.channel->file_system(), file.handle, true);
    return kNoFailure;
  }
  return settle(*file.channel, file.handle, file.name, file.update);
}

// After a failure elsewhere: a file as it was before its update, released.
// Lines not yet written are dropped.
void abandon(TextFile& file) {
  if (file.mode == TextMode::kAppend) file.buffer.clear();
  finish(file);
}

void abandon(RecordFile& file) {
  if (!file.open) return;
  file.open = false;
  if (file.name.null_device) return;
  put_back(*file.channel, file.handle, file.update);
  release(file.channel->file_system(), file.handle, true);
}

// The channel's end: handles still held are released, nothing is written.
void release_unwritten(FileSystem& file_system, bool open, const DosName& name, FileHandle handle,
                       bool read_write) {
  if (open && !name.null_device) release(file_system, handle, read_write);
}

// --- Records ---

// The position of record `number`'s first byte, after the checks that reading
// and writing share.
std::uint64_t record_position(const RecordFile& file, std::int32_t number, const Text& area) {
  require_open(file.open);
  if (number < 1) raise_error(error::kBadRecordNumber);
  const std::uint64_t position =
      static_cast<std::uint64_t>(number - 1) * static_cast<std::uint64_t>(file.record_length);
  if (position > kMaxPosition) raise_error(error::kBadRecordNumber);
  if (area.size() > static_cast<std::size_t>(file.record_length)) {
    raise_error(error::kBadRecordLength);
  }
  return position;
}

}  // namespace

// --- The channel ---

FileChannel::FileChannel(FileSystem& file_system, std::size_t read_block)
    : file_system_(file_system), read_block_(read_block > 0 ? read_block : kDefaultReadBlock) {}

FileChannel::~FileChannel() {
  for (const auto& file : text_files_) {
    release_unwritten(file_system_, file->open, file->name, file->handle,
                      file->mode == TextMode::kAppend);
  }
  for (const auto& file : record_files_) {
    release_unwritten(file_system_, file->open, file->name, file->handle, true);
  }
}

void FileChannel::close_all() {
  for (const auto& file : text_files_) abandon(*file);
  for (const auto& file : record_files_) abandon(*file);
  const std::int16_t failure = put_back_failure_;
  put_back_failure_ = kNoFailure;
  if (failure != kNoFailure) raise_error(failure);
}

void FileChannel::remember_put_back_failure(std::int16_t number) {
  if (put_back_failure_ == kNoFailure) put_back_failure_ = number;
}

TextFile& FileChannel::add(std::unique_ptr<TextFile> file) {
  file->channel = this;
  text_files_.push_back(std::move(file));
  return *text_files_.back();
}

RecordFile& FileChannel::add(std::unique_ptr<RecordFile> file) {
  file->channel = this;
  record_files_.push_back(std::move(file));
  return *record_files_.back();
}

// --- Text files ---

TextFile& open_input(FileChannel& channel, const Text& name) {
  // Everything that needs memory is in place before the file system hands out
  // a handle, so that no failure can strand one.
  auto made = std::make_unique<TextFile>();
  made->mode = TextMode::kInput;
  made->name = normalise_file_name(name, channel.file_system());
  if (!made->name.null_device) made->buffer.resize(channel.read_block());
  made->data = made->buffer.data();
  TextFile& file = channel.add(std::move(made));
  if (!file.name.null_device) {
    const HostError error =
        channel.file_system().open(file.name, FileSystem::Access::kRead, &file.handle);
    if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kOpenInput));
  }
  file.open = true;
  file.more_data = !file.name.null_device;  // the null device reads as empty
  return file;
}

Text read_line(TextFile& file) {
  require_input(file);
  Text line;
  cut_line(file, line);
  return line;
}

bool at_end(TextFile& file) {
  require_input(file);
  return !peek(file).has_value();
}

HeldText::HeldText(std::unique_ptr<char[]> buffer)
    : buffer_(std::move(buffer)), data_(buffer_.get()) {}

HeldText::HeldText(std::unique_ptr<FileMapping> mapping)
    : mapping_(std::move(mapping)), data_(mapping_->data()) {}

void hold_whole(TextFile& file, bool may_map) {
  require_input(file);
  if (file.whole) return;
  file.whole = true;
  if (!file.more_data) return;  // the null device holds nothing
  FileSystem& file_system = file.channel->file_system();
  std::uint64_t length = 0;
  HostError error = file_system.length(file.handle, &length);
  if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kRead));
  if (may_map && length > 0) {
    if (std::unique_ptr<FileMapping> mapping = file_system.map(file.handle, length)) {
      file.valid = mapping->size();
      file.held = HeldText(std::move(mapping));
      file.data = file.held.data();
      return;
    }
  }
  // One read of the length the file has now, as a mapping would take it:
  // what the file gains meanwhile is not read, and a file that has no length
  // (a pipe, a device) holds nothing.
  if (length >= std::numeric_limits<std::size_t>::max()) throw std::bad_alloc();
  const auto size = static_cast<std::size_t>(length);
  auto buffer = std::make_unique_for_overwrite<char[]>(size > 0 ? size : 1);
  std::size_t got = 0;
  if (size > 0) {
    error = file_system.read(file.handle, 0, buffer.get(), size, &got);
    if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kRead));
  }
  file.valid = std::min(got, size);
  file.held = HeldText(std::move(buffer));
  file.data = file.held.data();
}

namespace {

// The first byte in [from, end) at which a line that holds no NUL may end:
// a carriage return (unless it follows a line feed), a NUL, or the mark.
const char* find_line_stop(const char* from, const char* end) {
  return find_control_byte_if(
      from, end, [](char c) { return c == kCarriageReturn || c == '\0' || c == kEndOfData; });
}

// take_line, on a file known to be held whole.
std::string_view take_held_line(TextFile& file) {
  const std::size_t start = file.next;
  // A line without NUL and 1Ah ends at its first CR that does not follow an
  // LF: found in one scan of its bytes.
  if (file.more_data) {
    const char* const begin = file.data + start;
    const char* const limit = file.data + std::min(file.valid, start + kMaxLineLength + 1);
    for (const char* from = begin;;) {
      const char* const stop = find_line_stop(from, limit);
      if (stop == limit) {
        // The first 32,767 bytes hold no line end: a line too long for a text.
        if (static_cast<std::size_t>(limit - begin) > kMaxLineLength) {
          raise_error(error::kIllegalFunctionCall);
        }
        break;
      }
      if (*stop != kCarriageReturn) break;
      if (stop > begin && stop[-1] == kLineFeed) {
        from = stop + 1;  // a CR right after an LF is part of the line
        continue;
      }
      file.next = static_cast<std::size_t>(stop - file.data) + 1;
      if (file.next < file.valid && file.data[file.next] == kLineFeed) ++file.next;
      return {begin, static_cast<std::size_t>(stop - begin)};
    }
  }
  // Lines that hold a NUL or end at the mark, and the last line, which the
  // end of the data ends.
  file.next = start;
  LineInPlace line(file.data + start);
  cut_line(file, line);
  return line.text();
}

void require_held(const TextFile& file) {
  require_input(file);
  if (!file.whole) raise_error(error::kBadFileMode);
}

}  // namespace

std::string_view take_line(TextFile& file) {
  require_held(file);
  return take_held_line(file);
}

namespace {

// Takes the held lines from `next` on that end at a CR and hold no NUL and no
// 1Ah, for as long as they come, from one scan of the data for control
// characters 64 bytes at a time: `count` counts them, the first `keep` go
// into `lines`. Stops at the first line that the line rules must look at more
// closely (a NUL or the mark in it, too long, or too near the end of the data
// to be scanned this way), which then begins at `next`, or where the data
// ends after a line. Whether it took any line.
template <typename Lanes>
[[gnu::always_inline]] inline bool take_plain_lines(TextFile& file,
                                                    std::vector<std::string_view>& lines,
                                                    std::size_t keep, std::uint64_t& count) {
  if (!file.more_data) return false;
  const char* const data = file.data;
  const std::size_t valid = file.valid;
  std::uint64_t taken = count;
  std::size_t start = file.next;  // of the line being cut
  const auto stop = [&] {
    file.next = start;
    const bool took = taken != count;
    count = taken;
    return took;
  };
  constexpr std::size_t kChunk = 64;
  for (std::size_t chunk = start; valid - chunk >= kChunk; chunk += kChunk) {
    // A line too long for a text is left to the line rules, which fail on it.
    if (chunk - start > kMaxLineLength) return stop();
    for (std::uint64_t flags = control_bytes_of_64<Lanes>(data + chunk); flags != 0;
         flags &= flags - 1) {
      const std::size_t at = chunk + static_cast<unsigned>(std::countr_zero(flags));
      // Before `start` there can only be the LF of the CR LF that ended a line.
      if (at < start) continue;
      const char c = data[at];
      if (c == '\0' || c == kEndOfData) return stop();
      // Other control characters go into the line, and so does a CR right
      // after an LF.
      if (c != kCarriageReturn || (at > start && data[at - 1] == kLineFeed)) continue;
      if (at - start > kMaxLineLength) return stop();
      if (++taken <= keep) lines.emplace_back(data + start, at - start);
      start = at + 1;
      if (start < valid && data[start] == kLineFeed) {
        // The LF that the CR takes with it is the next control character
        // here, unless it begins the next 64 bytes.
        ++start;
        flags &= flags - 1;
      }
      if (start == valid || data[start] == kEndOfData) return stop();
    }
  }
  return stop();
}

#if defined(TELVIX_VECTOR_SCANS)
bool take_plain_lines_sse2(TextFile& file, std::vector<std::string_view>& lines, std::size_t keep,
                           std::uint64_t& count) {
  return take_plain_lines<Sse2ControlBytes>(file, lines, keep, count);
}
[[gnu::target("avx2")]] bool take_plain_lines_avx2(TextFile& file,
                                                   std::vector<std::string_view>& lines,
                                                   std::size_t keep, std::uint64_t& count) {
  return take_plain_lines<Avx2ControlBytes>(file, lines, keep, count);
}
bool take_plain_lines_here(TextFile& file, std::vector<std::string_view>& lines, std::size_t keep,
                           std::uint64_t& count) {
  return machine_has_avx2() ? take_plain_lines_avx2(file, lines, keep, count)
                            : take_plain_lines_sse2(file, lines, keep, count);
}
#else
// Elsewhere every line is cut by itself.
bool take_plain_lines_here(TextFile&, std::vector<std::string_view>&, std::size_t, std::uint64_t&) {
  return false;
}
#endif

}  // namespace

std::uint64_t take_every_line(TextFile& file, std::vector<std::string_view>& lines,
                              std::size_t keep) {
  require_held(file);
  std::uint64_t count = 0;
  do {
    // When the lines taken together end with the data, there is no more.
    if (take_plain_lines_here(file, lines, keep, count) && !peek(file).has_value()) break;
    const std::string_view line = take_held_line(file);
    if (++count <= keep) lines.push_back(line);
  } while (peek(file).has_value());
  return count;
}

bool held_intact(TextFile& file) {
  require_input(file);
  const FileMapping* const mapping = file.held.mapping();
  if (mapping == nullptr) return true;
  if (mapping->lost_bytes()) return false;
  std::uint64_t length = 0;
  const HostError error = file.channel->file_system().length(file.handle, &length);
  if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kRead));
  return length >= mapping->size();
}

HeldText release_held(TextFile& file) {
  file.more_data = false;
  file.next = file.valid;
  return std::move(file.held);
}

TextFile& open_append(FileChannel& channel, const Text& name) {
  auto made = std::make_unique<TextFile>();
  made->mode = TextMode::kAppend;
  made->name = normalise_file_name(name, channel.file_system());
  TextFile& file = channel.add(std::move(made));
  if (file.name.null_device) {
    file.open = true;
    return file;
  }
  FileSystem& file_system = channel.file_system();
  bool created = false;
  const FileHandle handle = open_for_update(file_system, file.name, FileOperation::kOpenAppend,
                                            FileOperation::kCreateAppend, &created);
  std::uint64_t length = 0;
  std::uint64_t start = 0;
  std::string hidden;
  // The whole file, to its end and beyond: where its data ends must not move
  // until the lines are in it.
  const HostError locked = file_system.lock(handle, 0, 0);
  std::int16_t failure = failure_of(locked, FileOperation::kWrite);
  if (failure == kNoFailure) {
    failure = find_append_start(file_system, handle, &length, &start, &hidden);
  }
  if (failure != kNoFailure) {
    release(file_system, handle, true);
    raise_error(failure);
  }
  file.handle = handle;
  file.open = true;
  file.position = start;
  file.update.created = created;
  file.update.old_length = length;
  if (!hidden.empty()) file.update.kept.emplace_back(start, std::move(hidden));
  return file;
}

void write_line(TextFile& file, const Text& line) {
  require_open(file.open);
  if (file.mode != TextMode::kAppend) raise_error(error::kBadFileMode);
  if (file.name.null_device) return;
  file.buffer += line;
  file.buffer += kCarriageReturn;
  file.buffer += kLineFeed;
}

void close_file(TextFile& file) {
  const std::int16_t failure = finish(file);
  if (failure != kNoFailure) raise_error(failure);
}

// --- Record files ---

RecordFile& open_record_file(FileChannel& channel, const Text& name, std::int32_t record_length) {
  auto made = std::make_unique<RecordFile>();
  made->name = normalise_file_name(name, channel.file_system());
  if (record_length <= 0 || record_length > kMaxRecordLength) {
    raise_error(error::kIllegalFunctionCall);
  }
  made->record_length = record_length;
  RecordFile& file = channel.add(std::move(made));
  if (!file.name.null_device) {
    file.handle = open_for_update(channel.file_system(), file.name, FileOperation::kOpenRecord,
                                  FileOperation::kCreateRecord, &file.update.created);
  }
  file.open = true;
  return file;
}

void lock_records(RecordFile& file, std::int32_t number, std::int32_t count) {
  const std::uint64_t position = record_position(file, number, Text());
  if (count < 0) raise_error(error::kBadRecordNumber);
  if (file.name.null_device) return;
  const std::uint64_t length =
      static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(file.record_length);
  const HostError error = file.channel->file_system().lock(file.handle, position, length);
  if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kWrite));
}

void read_record(RecordFile& file, std::int32_t number, Text& area) {
  const std::uint64_t position = record_position(file, number, area);
  std::size_t have = 0;
  if (!file.name.null_device && !area.empty()) {
    // A short read means the record runs past the end of the file.
    const HostError error =
        file.channel->file_system().read(file.handle, position, area.data(), area.size(), &have);
    if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kRead));
    have = std::min(have, area.size());
  }
  // What lies beyond the end of the file reads as zero bytes.
  std::fill(area.begin() + static_cast<std::ptrdiff_t>(have), area.end(), '\0');
}

void write_record(RecordFile& file, std::int32_t number, const Text& area) {
  const std::uint64_t position = record_position(file, number, area);
  if (file.name.null_device || area.empty()) return;
  FileChannel& channel = *file.channel;
  FileSystem& file_system = channel.file_system();
  Update& update = file.update;
  // A failure after an earlier write of this update puts that back too.
  const auto fail = [&](std::int16_t failure) {
    put_back(channel, file.handle, update);
    file.length.reset();
    raise_error(failure);
  };
  if (!file.length) {
    std::uint64_t length = 0;
    const HostError error = file_system.length(file.handle, &length);
    if (error != HostError::kNone) fail(failure_of(error, FileOperation::kRead));
    file.length = length;
    update.old_length = length;
  }
  // The old bytes the record covers are kept, and room for what lies past the
  // end is made, before a byte goes out.
  const std::uint64_t end = position + area.size();
  if (position < *file.length) {
    std::string old(static_cast<std::size_t>(std::min(end, *file.length) - position), '\0');
    std::size_t have = 0;
    const HostError error = file_system.read(file.handle, position, old.data(), old.size(), &have);
    if (error != HostError::kNone) fail(failure_of(error, FileOperation::kRead));
    old.resize(std::min(have, old.size()));
    update.kept.emplace_back(position, std::move(old));
  }
  if (end > *file.length) {
    const HostError error = file_system.reserve(file.handle, position, area.size());
    if (error != HostError::kNone) fail(failure_of(error, FileOperation::kWrite));
    update.resized = true;
  }
  update.changed = true;
  std::size_t written = 0;
  const HostError error =
      file_system.write(file.handle, position, area.data(), area.size(), &written);
  if (error != HostError::kNone) fail(failure_of(error, FileOperation::kWrite));
  if (written < area.size()) fail(error::kDiskFull);
  file.length = std::max(*file.length, end);
}

std::uint32_t file_length(RecordFile& file) {
  require_open(file.open);
  if (file.name.null_device) return 0;
  std::uint64_t length = 0;
  const HostError error = file.channel->file_system().length(file.handle, &length);
  if (error != HostError::kNone) raise_error(failure_of(error, FileOperation::kRead));
  if (length > kMaxPosition) raise_error(error::kOverflow);
  return static_cast<std::uint32_t>(length);
}

void close_record_file(RecordFile& file) {
  const std::int16_t failure = finish(file);
  if (failure != kNoFailure) raise_error(failure);
}

}  // namespace telvix
