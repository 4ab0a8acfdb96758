/*
 * Checks how host paths are classified, which of them open_host_source opens, and what length,
 * read and rewind answer for a file, a FIFO and standard input. The entries are made in the
 * fixture's folder, and read_all drains a source to its end. The standard input test runs its
 * steps in a child process, which hands back a string naming the first step that failed.
 */
#include "platform/host_byte_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "testing/host_folder_fixture.h"
#include "testing/in_child_process.h"

namespace telvix {
namespace {

using HostByteStreamTest = HostFolderFixture;

// Everything a source gives, read in blocks of `block` bytes.
std::string read_all(ByteSource& source, std::size_t block = 7) {
  std::string bytes;
  std::string buffer(block, '\0');
  // The end is a successful read of zero bytes, so got starts at 1 to enter the loop. Sixteen
  // bytes in full blocks of 7 arrive as 7, 7, 2 and then 0.
  for (std::size_t got = 1; got > 0;) {
    EXPECT_TRUE(source.read(buffer.data(), buffer.size(), &got));
    bytes.append(buffer.data(), got);
  }
  return bytes;
}

TEST_F(HostByteStreamTest, OnlyRegularFilesAndFifosAreOpened) {
  make_file("file", "0123456789abcdef");
  make_folder("folder");
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(at("folder").c_str(), at("link").c_str()), 0);
  // The link is expected to be a folder because links are followed. A name below a regular file
  // counts as missing, just like one below a missing folder.
  const std::pair<std::string, PathKind> cases[] = {
      {at("file"), PathKind::kRegular},      {at("fifo"), PathKind::kFifo},
      {at("folder"), PathKind::kFolder},     {at("link"), PathKind::kFolder},
      {"/dev/null", PathKind::kDevice},      {at("missing"), PathKind::kMissing},
      {at("missing/x"), PathKind::kMissing}, {at("file/x"), PathKind::kMissing},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(host_path_kind(path), kind) << path;
  // The FIFO is left out here: with no writer, opening it would wait for ever.
  for (const char* name : {"folder", "link", "missing"}) {
    const OpenedSource opened = open_host_source(at(name));
    EXPECT_EQ(opened.source, nullptr) << name;
  }
  // A device is never opened: /dev/zero would give bytes for ever.
  const OpenedSource device = open_host_source("/dev/zero");
  EXPECT_EQ(device.source, nullptr);
  EXPECT_EQ(device.kind, PathKind::kDevice);
}

TEST_F(HostByteStreamTest, ARegularFileHasItsLengthAndIsReadAgainAfterARewind) {
  make_file("file", "0123456789abcdef");
  OpenedSource opened = open_host_source(at("file"));
  ASSERT_NE(opened.source, nullptr);
  EXPECT_EQ(opened.kind, PathKind::kRegular);
  EXPECT_EQ(opened.source->length(), 16u);
  EXPECT_EQ(read_all(*opened.source), "0123456789abcdef");
  EXPECT_TRUE(opened.source->rewind());
  EXPECT_EQ(read_all(*opened.source, 100), "0123456789abcdef");
}

TEST_F(HostByteStreamTest, AFifoIsAStreamReadOnce) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  // The writer needs its own thread, since each side's open of a FIFO waits for the other side.
  std::thread writer([this] {
    const int fd = ::open(at("fifo").c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string bytes = "through the fifo";
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  });
  OpenedSource opened = open_host_source(at("fifo"));
  ASSERT_NE(opened.source, nullptr);
  EXPECT_EQ(opened.kind, PathKind::kFifo);
  EXPECT_EQ(opened.source->length(), std::nullopt);
  // The end comes only when the writer closes its descriptor.
  EXPECT_EQ(read_all(*opened.source), "through the fifo");
  EXPECT_FALSE(opened.source->rewind());
  writer.join();
}

// Standard input is a regular file only when it stands at the start of one.
TEST_F(HostByteStreamTest, StandardInputIsARegularFileOnlyFromItsStart) {
  make_file("file", "0123456789");
  // dup2 replaces descriptor 0 for the whole process, so this must not happen in the test runner
  // itself.
  const std::string found = in_child_process([this]() -> std::string {
    const int fd = ::open(at("file").c_str(), O_RDONLY);
    if (fd < 0 || ::dup2(fd, STDIN_FILENO) != STDIN_FILENO) return "no standard input";
    const std::unique_ptr<ByteSource> whole = standard_input_source();
    if (whole->length() != 10u) return "a redirected file has no length";
    std::string head(4, '\0');
    std::size_t got = 0;
    if (!whole->read(head.data(), head.size(), &got) || got != 4) return "no read";
    // Both sources share descriptor 0 and its file position, now 4. The first must therefore take
    // no more than the 4 bytes asked for, or "456789" would not be left.
    const std::unique_ptr<ByteSource> rest = standard_input_source();
    if (rest->length() || rest->rewind()) return "a file past its start is not a stream";
    if (read_all(*rest) != "456789") return "the rest is not what follows";
    return "";
  });
  EXPECT_EQ(found, "");
}

}  // namespace
}  // namespace telvix
