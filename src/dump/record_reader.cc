#include "dump/record_reader.h"

#include <cstring>

namespace telvix {

RecordReader::RecordReader(ByteSource& source, std::size_t record_length)
    : source_(source),
      record_length_(record_length),
      buffer_(kBlockRecords * record_length, '\0') {}

std::string_view RecordReader::next() {
  // The part of a record behind the records given moves to the front.
  std::memmove(buffer_.data(), buffer_.data() + given_, filled_ - given_);
  filled_ -= given_;
  given_ = 0;
  while (!failed_ && filled_ < record_length_) {
    std::size_t got = 0;
    if (!source_.read(buffer_.data() + filled_, buffer_.size() - filled_, &got)) {
      failed_ = true;
    } else if (got == 0) {
      break;
    }
    filled_ += got;
    bytes_read_ += got;
  }
  // The whole records read before a failed read are still given.
  if (filled_ < record_length_) return {};
  given_ = filled_ - filled_ % record_length_;
  return std::string_view(buffer_.data(), given_);
}

std::optional<std::string> read_start(ByteSource& source, std::size_t most) {
  std::string bytes(most, '\0');
  std::size_t have = 0;
  while (have < most) {
    std::size_t got = 0;
    if (!source.read(bytes.data() + have, most - have, &got)) return std::nullopt;
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace telvix
