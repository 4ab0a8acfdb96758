#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "common/file_channel.h"
#include "common/run_error.h"
#include "platform/host_file_system.h"
#include "testing/host_folder_fixture.h"
#include "testing/test_bytes.h"

namespace telvix {
namespace {

constexpr std::int16_t kNoError = -1;  // what error_of returns when nothing was raised

// The locks of an update on the host's own file system, against other
// processes that take locks of their own.
using FileChannelOnHostTest = HostFolderFixture;

// Opens a file and takes a classic POSIX lock on the bytes, without waiting;
// the lock lasts until the process ends.
bool posix_lock(const std::string& path, short type, off_t start, off_t length) {
  const int fd = ::open(path.c_str(), O_RDWR);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
}

// Another process holds a classic POSIX byte-range lock on a file until the
// test lets go, or for `hold` at most.
class LockHolder {
 public:
  LockHolder(const std::string& path, short type, off_t start = 0, off_t length = 0,
             std::chrono::milliseconds hold = std::chrono::hours(1))
      : LockHolder([&] { return posix_lock(path, type, start, length); }, hold) {}
  // `take` takes the lock in the other process.
  LockHolder(const std::function<bool()>& take, std::chrono::milliseconds hold) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const char answer = take() ? 'L' : 'E';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      pollfd wait{release[0], POLLIN, 0};
      ::poll(&wait, 1, static_cast<int>(hold.count()));
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 0;
    locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'L';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

// Whether another process holds a lock on any byte of the file, asked from
// this one.
bool held_by_another_process(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  if (fd >= 0) ::close(fd);
  return held;
}

// Whether another process could take a classic write lock on the bytes.
bool free_for_another_process(const std::string& path, off_t start, off_t length) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(posix_lock(path, F_WRLCK, start, length) ? 0 : 1);
  int status = -1;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using Clock = std::chrono::steady_clock;

TEST_F(FileChannelOnHostTest, LockHeldByAnotherProcessIsWaitedForThenAViolation) {
  make_file("lastcall.1", "RECORD");
  auto fs = make_fs("", root_);
  fs->set_lock_wait(std::chrono::milliseconds(0));
  FileChannel channel(*fs);
  {
    LockHolder holder(at("lastcall.1"), F_WRLCK);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(error_of([&] { open_input(channel, "LASTCALL.1"); }), error::kPermissionDenied);
    EXPECT_EQ(error_of([&] { open_record_file(channel, "LASTCALL.1", 224); }),
              error::kPermissionDenied);
    EXPECT_EQ(error_of([&] { open_append(channel, "LASTCALL.1"); }), error::kPermissionDenied);
  }
  {
    // A read lock leaves reading alone and stops reading and writing.
    LockHolder holder(at("lastcall.1"), F_RDLCK);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(error_of([&] { close_file(open_input(channel, "LASTCALL.1")); }), kNoError);
    EXPECT_EQ(error_of([&] { open_record_file(channel, "LASTCALL.1", 224); }),
              error::kPermissionDenied);
  }
  channel.close_all();

  // A lock held for a moment is waited for; one held past the wait is not.
  fs->set_lock_wait(std::chrono::milliseconds(3000));
  {
    LockHolder holder(at("lastcall.1"), F_WRLCK, 0, 0, std::chrono::milliseconds(1000));
    ASSERT_TRUE(holder.locked());
    // Still held as the open begins, so that the open, refused without a
    // wait, succeeds only by waiting.
    ASSERT_TRUE(held_by_another_process(at("lastcall.1")));
    EXPECT_EQ(error_of([&] { close_record_file(open_record_file(channel, "LASTCALL.1", 224)); }),
              kNoError);
  }
  {
    // A lease (as a file server takes for its clients) is asked to let go by
    // the open, and waited for in the same way.
    const std::string path = at("lastcall.1");
    LockHolder holder(
        [&] {
          ::signal(SIGIO, SIG_IGN);  // told to let go, it takes its time
          const int fd = ::open(path.c_str(), O_RDONLY);
          return fd >= 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
        },
        std::chrono::milliseconds(150));
    if (holder.locked()) {
      EXPECT_EQ(error_of([&] { close_record_file(open_record_file(channel, "LASTCALL.1", 224)); }),
                kNoError);
    }
  }
  fs->set_lock_wait(std::chrono::milliseconds(300));
  {
    LockHolder holder(at("lastcall.1"), F_WRLCK);
    ASSERT_TRUE(holder.locked());
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(error_of([&] { open_input(channel, "LASTCALL.1"); }), error::kPermissionDenied);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  }
  {
    // The lock that the update takes waits the same way: here another
    // process takes the bytes of record 1 alone once the file is open.
    RecordFile& file = open_record_file(channel, "LASTCALL.1", 224);
    LockHolder holder(at("lastcall.1"), F_WRLCK, 0, 224);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(error_of([&] { lock_records(file, 2, 0); }), kNoError);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(error_of([&] { lock_records(file, 1, 1); }), error::kPermissionDenied);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    close_record_file(file);
  }
  channel.close_all();
  EXPECT_EQ(contents_of("lastcall.1"), "RECORD");
}

TEST_F(FileChannelOnHostTest, UpdatesHoldTheirLockAgainstOtherProcessesUntilClosed) {
  make_file("lastcall.1", std::string(300, 'L'));
  make_file("fd.log", "OLD\r\n");
  auto fs = make_fs("", root_);
  FileChannel channel(*fs);

  RecordFile& record = open_record_file(channel, "LASTCALL.1", 224);
  lock_records(record, 1, 1);
  EXPECT_FALSE(free_for_another_process(at("lastcall.1"), 0, 224));
  EXPECT_FALSE(free_for_another_process(at("lastcall.1"), 223, 1));
  EXPECT_TRUE(free_for_another_process(at("lastcall.1"), 224, 0)) << "only record 1 is held";
  write_record(record, 1, Text(224, 'R'));
  EXPECT_FALSE(free_for_another_process(at("lastcall.1"), 0, 224));
  close_record_file(record);
  EXPECT_TRUE(free_for_another_process(at("lastcall.1"), 0, 0));

  TextFile& log = open_append(channel, "FD.LOG");
  EXPECT_FALSE(free_for_another_process(at("fd.log"), 0, 1));
  EXPECT_FALSE(free_for_another_process(at("fd.log"), 4096, 1)) << "past the end too";
  write_line(log, "NEW");
  close_file(log);
  EXPECT_TRUE(free_for_another_process(at("fd.log"), 0, 0));
  EXPECT_EQ(contents_of("fd.log"), "OLD\r\nNEW\r\n");
  EXPECT_EQ(contents_of("lastcall.1"), std::string(224, 'R') + std::string(76, 'L'));
}

}  // namespace
}  // namespace telvix
