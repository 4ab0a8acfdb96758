// Text files: reading them by blocks with the line rules, and appending
// lines to them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/byte_scan.h"
#include "common/file_channel_detail.h"

namespace telvix {

using namespace file_channel_detail;

namespace {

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

// Skips the NULs from `next` on, as far as the bytes read so far go. Held
// data is passed a stretch at a time, and the memory of each stretch is
// handed back to the system at once, so that a log full of NULs never takes
// up memory for them.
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

}  // namespace

namespace file_channel_detail {

template <typename Line>
std::int16_t cut_line(TextFile& file, Line& line) {
  std::optional<char> c = peek(file);
  if (!c) return error::kInputPastEnd;
  bool after_line_feed = false;
  while (c) {
    if (!is_line_control(*c)) {
      // A run of ordinary bytes goes into the line in one piece.
      const char* const from = file.data + file.next;
      const char* const stop = find_line_control(from, file.data + file.valid);
      const auto run = static_cast<std::size_t>(stop - from);
      if (run > kMaxLineLength - line.size()) {
        return error::kIllegalFunctionCall;
      }
      line.append(from, run);
      file.next += run;
      // The usual line end, CR LF, with both bytes already read.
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
      // The NULs right after it are dropped with it.
      skip_nul_run(file);
    } else {
      if (line.size() == kMaxLineLength) {
        return error::kIllegalFunctionCall;
      }
      line.append(file.data + file.next - 1, 1);
    }
    c = peek(file);
  }
  return 0;
}

template std::int16_t cut_line<Text>(TextFile& file, Text& line);
template std::int16_t cut_line<LineInPlace>(TextFile& file, LineInPlace& line);

RunError line_failure(const TextFile& file, std::int16_t refusal) {
  RunError failure = file_failure(refusal, file.name);
  failure.line = file.lines + 1;
  if (refusal == error::kIllegalFunctionCall) {
    failure.value.field = ValueField::kLineLength;
    failure.value.value = static_cast<double>(kMaxLineLength + 1);
    failure.value.limit = static_cast<double>(kMaxLineLength);
  }
  return failure;
}

}  // namespace file_channel_detail

namespace {

// Where appending starts: the first 1Ah among the last 128 bytes, or the end.
// `*hidden` takes the bytes from there to the end, which the lines replace.
Failure find_append_start(FileSystem& file_system, FileHandle handle, const DosName& name,
                          std::uint64_t* length, std::uint64_t* start, std::string* hidden) {
  HostError error = file_system.length(handle, length);
  if (error != HostError::kNone) {
    return host_failure(error, FileOperation::kRead, FileCall::kLength, name);
  }
  *start = *length;
  const std::uint64_t from = *length > kMarkSearchBytes ? *length - kMarkSearchBytes : 0;
  const auto wanted = static_cast<std::size_t>(*length - from);
  char tail[kMarkSearchBytes];
  std::size_t have = 0;
  if (wanted > 0) {
    error = file_system.read(handle, from, tail, wanted, &have);
    if (error != HostError::kNone) {
      return host_failure(error, FileOperation::kRead, FileCall::kRead, name);
    }
    have = std::min(have, wanted);
  }
  const char* const end = tail + have;
  const char* const mark = std::find(static_cast<const char*>(tail), end, kEndOfData);
  if (mark != end) {
    *start = from + static_cast<std::uint64_t>(mark - tail);
    hidden->assign(mark, end);
  }
  return std::nullopt;
}

// Writes the lines where appending starts, in one write: a file cut at an
// end-of-data mark is cut there first, so that the bytes that the mark hid
// never stand behind new lines, and room is reserved before a byte goes out.
Failure write_lines(TextFile& file) {
  FileSystem& file_system = file.channel->file_system();
  Update& update = file.update;
  const std::uint64_t end = file.position + file.buffer.size();
  begin_change(*file.channel, update);
  update.resized = file.position < update.old_length || end > update.old_length;
  if (file.position < update.old_length) {
    if (Failure failure = host_failure(file_system.truncate(file.handle, file.position),
                                       FileOperation::kWrite, FileCall::kTruncate, file.name)) {
      return failure;
    }
  }
  if (Failure failure =
          host_failure(file_system.reserve(file.handle, file.position, file.buffer.size()),
                       FileOperation::kWrite, FileCall::kReserve, file.name)) {
    return failure;
  }
  std::size_t written = 0;
  const HostError error = file_system.write(file.handle, file.position, file.buffer.data(),
                                            file.buffer.size(), &written);
  if (error != HostError::kNone) {
    return host_failure(error, FileOperation::kWrite, FileCall::kWrite, file.name);
  }
  if (written < file.buffer.size()) return short_write_failure(error, file.name);
  return std::nullopt;
}

// Closes a text file, always releasing its handle; returns the first failure.
Failure finish(TextFile& file) {
  if (!file.open) return std::nullopt;
  file.open = false;
  if (file.name.null_device) return std::nullopt;
  FileChannel& channel = *file.channel;
  if (file.mode == TextMode::kInput) {
    // A file only read has lost nothing when its release fails.
    release(channel.file_system(), file.handle, false);
    return std::nullopt;
  }
  if (file.buffer.empty()) {
    release(channel.file_system(), file.handle, true);
    return std::nullopt;
  }
  Failure failure = write_lines(file);
  file.buffer.clear();
  if (failure) return give_up(channel, file.handle, file.name, file.update, std::move(*failure));
  return settle(channel, file.handle, file.name, file.update);
}

}  // namespace

void file_channel_detail::abandon(TextFile& file) {
  if (file.mode == TextMode::kAppend) file.buffer.clear();
  finish(file);
}

const DosName& name_of(const TextFile& file) { return file.name; }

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
    if (error != HostError::kNone) {
      raise_host_failure(error, FileOperation::kOpenInput, FileCall::kOpen, file.name);
    }
  }
  file.open = true;
  file.more_data = !file.name.null_device;  // the null device reads as empty
  return file;
}

Text read_line(TextFile& file) {
  require_input(file);
  Text line;
  const std::int16_t refusal = cut_line(file, line);
  if (refusal != 0) raise_error(line_failure(file, refusal));
  ++file.lines;
  return line;
}

bool at_end(TextFile& file) {
  require_input(file);
  return !peek(file).has_value();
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
  Failure failure = host_failure(file_system.lock(handle, 0, 0), FileOperation::kWrite,
                                 FileCall::kLock, file.name);
  if (!failure) {
    failure = find_append_start(file_system, handle, file.name, &length, &start, &hidden);
  }
  if (failure) {
    release(file_system, handle, true);
    raise_error(std::move(*failure));
  }
  file.handle = handle;
  file.open = true;
  file.position = start;
  file.update.created = created;
  file.update.old_length = length;
  if (!hidden.empty()) {
    file.behind_mark = hidden.size() - 1;
    file.update.kept.emplace_back(start, std::move(hidden));
  }
  return file;
}

std::uint64_t bytes_behind_mark(const TextFile& file) { return file.behind_mark; }

void write_line(TextFile& file, const Text& line) {
  require_open(file.open, file.name);
  if (file.mode != TextMode::kAppend) raise_error(file_failure(error::kBadFileMode, file.name));
  if (file.name.null_device) return;
  file.buffer += line;
  file.buffer += kCarriageReturn;
  file.buffer += kLineFeed;
}

void close_file(TextFile& file) {
  if (Failure failure = finish(file)) raise_error(std::move(*failure));
}

}  // namespace telvix
