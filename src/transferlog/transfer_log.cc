#include "transferlog/transfer_log.h"

#include <cstdint>

#include "common/run_error.h"

namespace telvix {

TransferLog load_transfer_log(FileChannel& channel, TextStore& store,
                              const Text& transfer_log_name) {
  // Counting pass: one line held at a time. The count goes up before each
  // read and the end is asked for only after one, so a log without data fails
  // at its first read. The count is wide so that no log, however long, can
  // wrap it before the limit is checked.
  std::uint64_t count = 0;
  TextFile& counting = open_input(channel, transfer_log_name);
  do {
    ++count;
    read_line(counting);
  } while (!at_end(counting));
  close_file(counting);

  // The table is made once, at its final size.
  if (count > static_cast<std::uint64_t>(kMaxTransferLogLines)) {
    raise_error(error::kSubscriptOutOfRange);
  }
  // A table the memory cannot hold fails with RunError 7 at the error trap.
  TransferLog log;
  log.lines.resize(static_cast<std::size_t>(count));

  // Reading pass: exactly as many lines as were counted. A log that has lost
  // lines since the count fails in read_line; what it may have gained since is
  // not read.
  TextFile& reading = open_input(channel, transfer_log_name);
  for (Text& line : log.lines) {
    line = read_line(reading);
    store.take(line.size());
    // The table holds every line for the whole search: a line that reading
    // left with much more room than it fills is kept at its own size.
    if (line.capacity() - line.size() > line.size() / 4) line.shrink_to_fit();
  }
  close_file(reading);
  return log;
}

}  // namespace telvix
