// A text file held whole in memory (hold_whole): its lines taken as views
// into the held bytes, and the vector scan that takes the plain lines in one
// pass and marks, on the way, the blocks where a byte it is given stands.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "common/byte_scan.h"
#include "common/file_channel_detail.h"

namespace telvix {

using namespace file_channel_detail;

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
  if (error != HostError::kNone) {
    raise_host_failure(error, FileOperation::kRead, FileCall::kLength, file.name);
  }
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
    if (error != HostError::kNone) {
      raise_host_failure(error, FileOperation::kRead, FileCall::kRead, file.name);
    }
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

// take_line, on a file known to be held whole: the line in *line, or what
// refuses it.
std::int16_t take_held_line(TextFile& file, std::string_view* line) {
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
          return error::kIllegalFunctionCall;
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
      *line = {begin, static_cast<std::size_t>(stop - begin)};
      return 0;
    }
  }
  // Lines that hold a NUL or end at the mark, and the last line, which the
  // end of the data ends.
  file.next = start;
  LineInPlace in_place(file.data + start);
  const std::int16_t refusal = cut_line(file, in_place);
  *line = in_place.text();
  return refusal;
}

// take_held_line, raising what refuses the line; the line counts as taken.
std::string_view take_held_line_or_raise(TextFile& file) {
  std::string_view line;
  const std::int16_t refusal = take_held_line(file, &line);
  if (refusal != 0) raise_error(line_failure(file, refusal));
  ++file.lines;
  return line;
}

void require_held(const TextFile& file) {
  require_input(file);
  if (!file.whole) raise_error(file_failure(error::kBadFileMode, file.name));
}

// The fast path of take_every_line. It scans the held data for control
// characters 64 bytes at a time and takes, from `next` on, each line that
// ends at a CR and holds no NUL and no 1Ah: each one adds 1 to `count`, and
// the first `keep` lines of all are stored in `lines`. It stops at the first
// line that needs the full line rules (one that holds a NUL or the mark, one
// too long, or one that runs into the last bytes of the data, fewer than 64,
// which this scan leaves alone), with `next` at that line's start, or at the
// end of the data after the last line taken. Returns whether it took a line.
// It marks in `marks` each block of 64 bytes it reads that holds the marked
// byte; the blocks are those of the held data, so its reads
// begin at the start of the block that holds `next`.
template <typename Lanes>
[[gnu::always_inline]] inline bool take_plain_lines(TextFile& file,
                                                    std::vector<std::string_view>& lines,
                                                    std::size_t keep, std::uint64_t& count,
                                                    BlockMarks& marks) {
  if (!file.more_data) return false;
  const char* const data = file.data;
  const std::size_t valid = file.valid;
  std::uint64_t taken = count;
  std::size_t start = file.next;  // of the line being cut
  constexpr std::size_t kChunk = BlockMarks::kBlock;
  std::size_t chunk = start - start % kChunk;
  // The marks of the blocks read since the last ones were stored: bit i for
  // block 64 * (chunk / kChunk / 64) + i. They are stored once a word of
  // marks is full, and when the scan stops.
  std::uint64_t marked = 0;
  const char marked_byte = marks.marked();
  const auto stop = [&] {
    if (marked != 0) marks.mark_blocks(chunk / kChunk / 64, marked);
    file.next = start;
    const bool took = taken != count;
    count = taken;
    return took;
  };
  for (; valid - chunk >= kChunk; chunk += kChunk) {
    // A line too long for a text is left to the line rules, which fail on it.
    if (chunk > start + kMaxLineLength) return stop();
    const std::size_t bit = chunk / kChunk % 64;
    marked |= std::uint64_t{Lanes::holds_64(data + chunk, marked_byte)} << bit;
    if (bit == 63) {
      marks.mark_blocks(chunk / kChunk / 64, marked);
      marked = 0;
    }
    for (std::uint64_t flags = control_bytes_of_64<Lanes>(data + chunk); flags != 0;
         flags &= flags - 1) {
      const std::size_t at = chunk + static_cast<unsigned>(std::countr_zero(flags));
      // Before `start` there can only be bytes of lines already taken.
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
                           std::uint64_t& count, BlockMarks& marks) {
  return take_plain_lines<Sse2ControlBytes>(file, lines, keep, count, marks);
}
[[gnu::target("avx2")]] bool take_plain_lines_avx2(TextFile& file,
                                                   std::vector<std::string_view>& lines,
                                                   std::size_t keep, std::uint64_t& count,
                                                   BlockMarks& marks) {
  return take_plain_lines<Avx2ControlBytes>(file, lines, keep, count, marks);
}
bool take_plain_lines_here(TextFile& file, std::vector<std::string_view>& lines, std::size_t keep,
                           std::uint64_t& count, BlockMarks& marks) {
  return machine_has_avx2() ? take_plain_lines_avx2(file, lines, keep, count, marks)
                            : take_plain_lines_sse2(file, lines, keep, count, marks);
}
#else
// Without the vector instructions every line goes through the full line rules.
bool take_plain_lines_here(TextFile&, std::vector<std::string_view>&, std::size_t, std::uint64_t&,
                           BlockMarks&) {
  return false;
}
#endif

// take_every_line on a file held whole, marking the blocks where the marked
// byte stands.
std::uint64_t take_lines(TextFile& file, std::vector<std::string_view>& lines, std::size_t keep,
                         BlockMarks& marks) {
  std::uint64_t count = 0;
  do {
    // When the lines taken together end with the data, there is no more.
    const bool took = take_plain_lines_here(file, lines, keep, count, marks);
    file.lines = count;
    if (took && !peek(file).has_value()) break;
    const std::string_view line = take_held_line_or_raise(file);
    // The line as it now stands, its NULs dropped: the fast path did not
    // read it, or read it before its bytes moved.
    marks.mark(line.data(), line.data() + line.size());
    if (++count <= keep) lines.push_back(line);
  } while (peek(file).has_value());
  return count;
}

}  // namespace

std::string_view take_line(TextFile& file) {
  require_held(file);
  return take_held_line_or_raise(file);
}

std::uint64_t take_every_line(TextFile& file, std::vector<std::string_view>& lines,
                              std::size_t keep, char marked, BlockMarks& marks) {
  require_held(file);
  marks = BlockMarks(file.data, file.valid, marked);
  return take_lines(file, lines, keep, marks);
}

bool held_intact(TextFile& file) {
  require_input(file);
  const FileMapping* const mapping = file.held.mapping();
  if (mapping == nullptr) return true;
  if (mapping->lost_bytes()) return false;
  std::uint64_t length = 0;
  const HostError error = file.channel->file_system().length(file.handle, &length);
  if (error != HostError::kNone) {
    raise_host_failure(error, FileOperation::kRead, FileCall::kLength, file.name);
  }
  return length >= mapping->size();
}

HeldLines::HeldLines(char* data, std::size_t size, const DosName& name)
    : file_(std::make_unique<TextFile>()) {
  file_->name = name;
  file_->open = true;
  file_->whole = true;
  file_->data = data;
  file_->valid = size;
  file_->more_data = size > 0;
}

HeldLines::~HeldLines() = default;

bool HeldLines::at_end() { return !peek(*file_).has_value(); }

std::optional<std::string_view> HeldLines::next(RunError* failure) {
  std::string_view line;
  const std::int16_t refusal = take_held_line(*file_, &line);
  if (refusal != 0) {
    *failure = line_failure(*file_, refusal);
    return std::nullopt;
  }
  ++file_->lines;
  return line;
}

std::size_t HeldLines::position() const { return file_->next; }

HeldText release_held(TextFile& file) {
  file.more_data = false;
  file.next = file.valid;
  return std::move(file.held);
}

}  // namespace telvix
