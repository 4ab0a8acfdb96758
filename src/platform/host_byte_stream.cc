/*
 * Carries bytes between POSIX descriptors and the ByteSource and ByteSink interfaces. A path is
 * looked at, opened and looked at again before a source takes over its descriptor, while the
 * standard streams are only borrowed. Sources read straight from the descriptor; sinks gather
 * bytes and pass them on by the block, and their first failure is final.
 */
#include "platform/host_byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/system_call.h"

namespace telvix {
namespace {

PathKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kRegular;
  if (S_ISFIFO(mode)) return PathKind::kFifo;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return PathKind::kDevice;
  return PathKind::kSocket;
}

class HostSource : public ByteSource {
 public:
  // `owned`: the source closes `fd` when it goes.
  HostSource(int fd, bool owned, std::optional<std::uint64_t> length)
      : fd_(fd), owned_(owned), length_(length) {}
  ~HostSource() override {
    if (owned_) ::close(fd_);
  }
  // A copy would close an owned descriptor a second time.
  HostSource(const HostSource&) = delete;
  HostSource& operator=(const HostSource&) = delete;

  bool read(char* into, std::size_t size, std::size_t* got) override {
    const ssize_t n = retry_on_interrupt([&] { return ::read(fd_, into, size); });
    *got = n > 0 ? static_cast<std::size_t>(n) : 0;
    // The end of the input is true with *got 0, a failure false with *got 0, so the result has to
    // be looked at before the count.
    return n >= 0;
  }
  std::optional<std::uint64_t> length() const override { return length_; }
  // The length doubles as the mark of a source that can go back. An empty file still qualifies,
  // since its optional holds 0 rather than nothing.
  bool rewind() override { return length_ && ::lseek(fd_, 0, SEEK_SET) == 0; }

 private:
  int fd_;
  bool owned_;
  std::optional<std::uint64_t> length_;
};

// A regular file's length, nullopt for anything else.
std::optional<std::uint64_t> regular_length(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

class HostSink : public ByteSink {
 public:
  HostSink(int fd, std::size_t block) : fd_(fd), block_(block) {}
  // The result is lost here, so a caller that must know whether the last bytes went out calls
  // flush itself first.
  ~HostSink() override { flush(); }
  HostSink(const HostSink&) = delete;
  HostSink& operator=(const HostSink&) = delete;

  bool write(std::string_view bytes) override {
    if (!whole_) return false;
    pending_.append(bytes);
    // True may mean only held back: with a block of 65536, 65535 bytes just wait, and one more
    // sends them all. With a block of 0 every write is flushed.
    return pending_.size() < block_ || flush();
  }

  bool flush() override {
    std::size_t done = 0;
    while (whole_ && done < pending_.size()) {
      const ssize_t n = retry_on_interrupt(
          [&] { return ::write(fd_, pending_.data() + done, pending_.size() - done); });
      // A write may take only part, say 60 of 100 bytes, and the next round offers the other 40. A
      // count of 0 ends the loop as a failure, or it could go round for ever.
      if (n <= 0) whole_ = false;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    // After a failure the unwritten rest is dropped too; whole_ stays false, so no later bytes can
    // follow the gap.
    pending_.clear();
    return whole_;
  }

 private:
  int fd_;
  std::size_t block_;
  bool whole_ = true;  // every byte so far was written
  std::string pending_;
};

}  // namespace

PathKind host_path_kind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return kind_of_mode(st.st_mode);
  // stat follows symbolic links, so a link to nothing is kMissing as well. Other errors, such as a
  // folder that may not be searched, do not tell whether the entry exists.
  return errno == ENOENT || errno == ENOTDIR ? PathKind::kMissing : PathKind::kUnknown;
}

OpenedSource open_host_source(const std::string& path) {
  OpenedSource opened;
  opened.kind = host_path_kind(path);
  // Checked before opening, because opening a device can itself wait or set something off.
  if (opened.kind != PathKind::kRegular && opened.kind != PathKind::kFifo) return opened;
  const int fd =
      retry_on_interrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) {
    // The file went away after the look. For other errors the kind stays as seen, and the null
    // source tells that nothing was opened.
    if (errno == ENOENT) opened.kind = PathKind::kMissing;
    return opened;
  }
  // What was opened is what counts: the path may have changed since it was
  // looked at.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return opened;
  }
  opened.kind = kind_of_mode(st.st_mode);
  if (opened.kind != PathKind::kRegular && opened.kind != PathKind::kFifo) {
    ::close(fd);
    return opened;
  }
  opened.source = std::make_unique<HostSource>(fd, true, regular_length(st));
  return opened;
}

std::unique_ptr<ByteSource> standard_input_source() {
  struct stat st {};
  const bool looked = ::fstat(STDIN_FILENO, &st) == 0;
  // A regular file is one from its first byte only when standard input stands
  // there.
  std::optional<std::uint64_t> length;
  // If an earlier reader has taken 100 bytes, lseek gives 100 and the input counts as a stream:
  // its full length would be too large, and a rewind would bring those bytes back.
  if (looked && S_ISREG(st.st_mode) && ::lseek(STDIN_FILENO, 0, SEEK_CUR) == 0) {
    length = regular_length(st);
  }
  return std::make_unique<HostSource>(STDIN_FILENO, false, length);
}

std::unique_ptr<ByteSink> standard_output_sink() {
  return std::make_unique<HostSink>(STDOUT_FILENO, std::size_t{64} * 1024);
}

std::unique_ptr<ByteSink> standard_error_sink() {
  return std::make_unique<HostSink>(STDERR_FILENO, 0);
}

}  // namespace telvix
