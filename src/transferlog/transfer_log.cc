#include "transferlog/transfer_log.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "common/run_error.h"

namespace telvix {
namespace {

// One loading of the log; nullopt when its bytes turned out not to be the
// file's any more (a mapped log cut short while it was read).
std::optional<TransferLog> load_once(FileChannel& channel, TextStore& store,
                                     const Text& transfer_log_name, bool may_map) {
  TextFile& file = open_input(channel, transfer_log_name);
  hold_whole(file, may_map);

  // The table is made once, for the most lines a log may have, and never
  // grown or copied; only the part that lines fill is ever touched.
  TransferLog log;
  log.lines.reserve(kMaxTransferLogLines);

  // Every line of the data is cut, also beyond the most the table holds, so
  // that a line too long for a text fails (RunError 5) wherever it stands. The
  // end is asked for only after a line, so a log without data fails at its
  // first line (RunError 62). The count is wide so that no log, however long,
  // can wrap it.
  const std::uint64_t count =
      take_every_line(file, log.lines, kMaxTransferLogLines, kPacketNameDot, log.dots);
  const bool intact = held_intact(file);
  log.bytes = release_held(file);
  log.file = name_of(file);
  close_file(file);
  if (!intact) return std::nullopt;

  if (std::optional<RunError> failure = log_lines_failure(count)) {
    failure->file = log.file;
    raise_error(std::move(*failure));
  }
  // The lines' texts, all held at once, take their room in the text store.
  std::size_t text_bytes = 0;
  for (const std::string_view line : log.lines) text_bytes += line.size();
  store.take(text_bytes);
  return log;
}

}  // namespace

std::optional<RunError> log_lines_failure(std::uint64_t lines) {
  if (lines <= static_cast<std::uint64_t>(kMaxTransferLogLines)) return std::nullopt;
  return value_failure(error::kSubscriptOutOfRange, ValueField::kLogLines,
                       static_cast<double>(lines), kMaxTransferLogLines);
}

TransferLog::TransferLog(const std::vector<Text>& texts) {
  std::size_t size = 0;
  for (const Text& text : texts) size += text.size();
  auto buffer = std::make_unique_for_overwrite<char[]>(size + 1);
  char* at = buffer.get();
  lines.reserve(texts.size());
  for (const Text& text : texts) {
    std::memcpy(at, text.data(), text.size());
    lines.emplace_back(at, text.size());
    at += text.size();
  }
  dots = BlockMarks(buffer.get(), size, kPacketNameDot);
  dots.mark(buffer.get(), buffer.get() + size);
  bytes = HeldText(std::move(buffer));
}

TransferLog load_transfer_log(FileChannel& channel, TextStore& store,
                              const Text& transfer_log_name) {
  std::optional<TransferLog> log = load_once(channel, store, transfer_log_name, true);
  // A log cut short while it was mapped is read again, by plain reads, as it
  // now stands.
  if (!log) log = load_once(channel, store, transfer_log_name, false);
  return std::move(*log);
}

}  // namespace telvix
