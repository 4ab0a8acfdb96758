#include "platform/host_mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <memory>
#include <string>

#include "platform/host_file_system.h"
#include "testing/dos_name.h"
#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

using HostMappingTest = HostFolderFixture;

// A mapping that bytes were lost from may go on; any other SIGBUS ends the
// process as before (under a sanitizer, with its report and status 1).
bool ended_by_bus_error(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
         (WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST_F(HostMappingTest, MapsAFilePrivatelyAndOutlivesItsBeingCutShort) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::string bytes(3 * page + 100, ' ');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  make_file("log.txt", bytes);
  auto fs = make_fs("", root_);
  FileHandle handle = -1;
  ASSERT_EQ(fs->open(dos_name("LOG.TXT", *fs), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  std::unique_ptr<FileMapping> mapping = fs->map(handle, bytes.size());
  ASSERT_NE(mapping, nullptr);
  ASSERT_EQ(mapping->size(), bytes.size());
  EXPECT_EQ(std::string(mapping->data(), mapping->size()), bytes);
  EXPECT_EQ(fs->map(handle, bytes.size()), nullptr) << "one guarded mapping at a time";
  // Private: a change stays in this copy.
  mapping->data()[0] = '!';
  EXPECT_EQ(contents_of("log.txt"), bytes);
  EXPECT_FALSE(mapping->lost_bytes());
  // Bytes no longer needed may leave memory; read again, they are the file's.
  mapping->drop(1, 2 * page);
  EXPECT_EQ(std::string(mapping->data() + 1, mapping->size() - 1), bytes.substr(1));
  EXPECT_EQ(mapping->data()[0], '!') << "a page only partly dropped stays";

  // Cut short below the mapping, the file no longer has its last pages: they
  // read as zeros instead of ending the process, and the mapping says so.
  ASSERT_EQ(::truncate(at("log.txt").c_str(), static_cast<off_t>(page + 10)), 0);
  const volatile char* const data = mapping->data();
  EXPECT_EQ(data[page + 5], bytes[page + 5]);
  EXPECT_EQ(data[2 * page + 7], '\0');
  EXPECT_EQ(data[3 * page + 99], '\0');
  EXPECT_TRUE(mapping->lost_bytes());
  EXPECT_EQ(data[0], '!');
  mapping.reset();

  // Released, the guard is free for the next mapping.
  mapping = fs->map(handle, page + 10);
  ASSERT_NE(mapping, nullptr);
  EXPECT_FALSE(mapping->lost_bytes());
  mapping.reset();
  EXPECT_EQ(fs->close(handle), HostError::kNone);
  EXPECT_EQ(fs->map(handle, 10), nullptr) << "not an open file of this file system";
}

TEST_F(HostMappingTest, ABusErrorThatIsNotTheMappingsEndsTheProcess) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  make_file("log.txt", std::string(2 * page, 'x'));
  make_file("other.txt", std::string(2 * page, 'y'));
  auto fs = make_fs("", root_);
  FileHandle handle = -1;
  ASSERT_EQ(fs->open(dos_name("LOG.TXT", *fs), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  const std::unique_ptr<FileMapping> mapping = fs->map(handle, 2 * page);
  ASSERT_NE(mapping, nullptr);
  const std::string other = at("other.txt");
  // A fault on another mapping of a file cut short.
  EXPECT_EXIT(
      {
        const int fd = ::open(other.c_str(), O_RDONLY);
        void* bytes = ::mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE, fd, 0);
        if (bytes == MAP_FAILED || ::ftruncate(::open(other.c_str(), O_WRONLY), 0) != 0) {
          ::_exit(2);
        }
        const char seen = static_cast<const volatile char*>(bytes)[page];
        ::_exit(seen == 'y' ? 0 : 3);
      },
      ended_by_bus_error, "");
  // A SIGBUS that was sent, not a fault.
  EXPECT_EXIT(
      {
        ::raise(SIGBUS);
        ::_exit(0);
      },
      ended_by_bus_error, "");
  EXPECT_EQ(fs->close(handle), HostError::kNone);
}

}  // namespace
}  // namespace telvix
