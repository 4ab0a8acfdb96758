// The whole records of a file, read from its source a block at a time, so
// that a listing or a summary holds one block however long the file is, and
// shows the records of a stream as they come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_stream.h"

namespace telvix {

class RecordReader {
 public:
  // Up to this many records are read at once.
  static constexpr std::size_t kBlockRecords = 1024;

  RecordReader(ByteSource& source, std::size_t record_length);

  // The next whole records, at least one, as soon as the source has given
  // them; empty at the end of the source, or after a read failed once the
  // whole records before it are given. The view lasts until the next call.
  std::string_view next();
  bool failed() const { return failed_; }
  // The bytes read so far; at the end, the file's length. The bytes behind
  // the last whole record are never given.
  std::uint64_t bytes_read() const { return bytes_read_; }

 private:
  ByteSource& source_;
  std::size_t record_length_;
  std::string buffer_;
  std::size_t filled_ = 0;  // bytes in the buffer
  std::size_t given_ = 0;   // of them, given by the last next()
  std::uint64_t bytes_read_ = 0;
  bool failed_ = false;
};

// The first bytes of `source`, read until `most` have come or it ends;
// nullopt when a read fails.
std::optional<std::string> read_start(ByteSource& source, std::size_t most);

// Calls `each` with every record of `block`, a view of whole records of
// `record_length` bytes, as a text of its own.
template <typename Each>
void for_each_record(std::string_view block, std::size_t record_length, Each each) {
  std::string record;
  for (std::size_t at = 0; at < block.size(); at += record_length) {
    record.assign(block.substr(at, record_length));
    each(record);
  }
}

}  // namespace telvix
