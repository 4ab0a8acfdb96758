// A test tool, built for the tests and never installed: another program on
// the mailer's files, taking classic POSIX byte-range locks the way a DOS
// program under an emulator does.
//
//   posix_lock_peer count FILE UPDATES HOLD_MICROSECONDS
//     Updates record 1 of FILE (a LASTCALL file) UPDATES times: each time it
//     locks the record's 224 bytes (waiting for the lock), reads them, adds 1
//     to the 16-bit word at offset 0 (bytes that TELVIX writes back as it
//     read them), holds the lock HOLD_MICROSECONDS more, writes the record
//     back and lets the lock go.
//   posix_lock_peer hold FILE SECONDS
//     Write-locks the whole of FILE, writes "locked" and a line end to
//     standard output, and keeps the lock SECONDS seconds.
//
// Exit status 0 when all went well, 1 with a message on standard error.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr off_t kRecordLength = 224;

int fail(const std::string& what) {
  std::fprintf(stderr, "posix_lock_peer: %s: %s\n", what.c_str(), std::strerror(errno));
  return 1;
}

bool set_lock(int fd, short type, off_t length, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = length;
  for (;;) {
    if (::fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void pause_for(long microseconds) {
  timespec span{microseconds / 1000000, (microseconds % 1000000) * 1000};
  while (::nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

int count(const char* path, long updates, long hold) {
  for (long i = 0; i < updates; ++i) {
    const int fd = ::open(path, O_RDWR);
    if (fd < 0) return fail(std::string("open ") + path);
    if (!set_lock(fd, F_WRLCK, kRecordLength, true)) return fail("lock");
    unsigned char record[kRecordLength] = {};
    if (::pread(fd, record, sizeof record, 0) < 0) return fail("read");
    const unsigned word = (unsigned{record[0]} | unsigned{record[1]} << 8U) + 1U;
    record[0] = static_cast<unsigned char>(word & 0xFF);
    record[1] = static_cast<unsigned char>(word >> 8 & 0xFF);
    pause_for(hold);
    if (::pwrite(fd, record, sizeof record, 0) != static_cast<ssize_t>(sizeof record)) {
      return fail("write");
    }
    if (!set_lock(fd, F_UNLCK, kRecordLength, false)) return fail("unlock");
    ::close(fd);
    pause_for(hold);
  }
  return 0;
}

int hold(const char* path, long seconds) {
  const int fd = ::open(path, O_RDWR);
  if (fd < 0) return fail(std::string("open ") + path);
  if (!set_lock(fd, F_WRLCK, 0, false)) return fail("lock");
  std::printf("locked\n");
  std::fflush(stdout);
  pause_for(seconds * 1000000);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "count" && argc == 5) {
    return count(argv[2], std::strtol(argv[3], nullptr, 10), std::strtol(argv[4], nullptr, 10));
  }
  if (mode == "hold" && argc == 4) return hold(argv[2], std::strtol(argv[3], nullptr, 10));
  std::fprintf(stderr,
               "usage: posix_lock_peer count FILE UPDATES HOLD_MICROSECONDS\n"
               "       posix_lock_peer hold FILE SECONDS\n");
  return 2;
}
