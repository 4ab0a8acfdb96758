// The whole records of a file, read from its source a block at a time, so
// that a listing or a summary holds one block however long the file is, and
// shows the records of a stream as they come.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace telvix
