// Bytes read once from the first to the last, and bytes written out in order:
// how telvix-dump reads the files it shows and writes what it shows of them,
// so that neither a file nor the output need be held whole. The host's are in
// host_byte_stream.h, a test's in testing/fake_byte_stream.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace telvix {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads at most `size` bytes into `into`: those there now, waiting only
  // while there are none. *got is 0 only at the end. false when the read
  // fails.
  virtual bool read(char* into, std::size_t size, std::size_t* got) = 0;
  // A regular file's length when it was opened; nullopt for a stream (a FIFO,
  // a pipe, a terminal, a device), whose length is known only at its end.
  virtual std::optional<std::uint64_t> length() const = 0;
  // Back to the first byte, so that a regular file can be read again; false
  // for a stream, which can be read only once.
  virtual bool rewind() = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // The bytes after those written before; false when they, or any before
  // them, could not be written.
  virtual bool write(std::string_view bytes) = 0;
  // Writes what is held back; false as for write.
  virtual bool flush() = 0;
};

}  // namespace telvix
