// The host's byte streams (platform/byte_stream.h): a file named by a host
// path, standard input, standard output and standard error.
#pragma once

#include <memory>
#include <string>

#include "platform/byte_stream.h"

namespace telvix {

// What stands at a host path (links followed), as a reader of files sees it.
enum class PathKind {
  kMissing,
  kRegular,
  kFifo,
  kFolder,
  kDevice,  // a character or block device
  kSocket,
  kUnknown,  // the path cannot be looked at (a folder on it may not be read)
};
PathKind host_path_kind(const std::string& path);

struct OpenedSource {
  std::unique_ptr<ByteSource> source;  // nullptr when the path was not opened
  PathKind kind = PathKind::kUnknown;
};

// Opens a regular file or a FIFO for reading. A folder, a device or a socket
// is not opened at all: opening a device may act on it (a tape rewinds, a
// modem line rises). A FIFO's open waits for a writer, as a reader's does.
OpenedSource open_host_source(const std::string& path);

// Standard input as it is: a regular file when it was redirected from one,
// else a stream. It stays open after the source is gone.
std::unique_ptr<ByteSource> standard_input_source();

// Standard output, written in blocks of 64 KiB and at each flush; standard
// error, written at each write. Both stay open after the sink is gone.
std::unique_ptr<ByteSink> standard_output_sink();
std::unique_ptr<ByteSink> standard_error_sink();

}  // namespace telvix
