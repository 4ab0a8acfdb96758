// A call on a full disk: a small tmpfs, mounted in a mount namespace of this
// test process alone (so that nothing stays mounted), filled up but for the
// pages the mailer's files already have, where the new history record, or
// the new log lines, need one more page. Nothing is torn: the failure report
// leaves that file as it was, and once room is made the next call is
// recorded cleanly. Needs root; strace too for the runs on a file system
// that reserves no room, where the write itself finds the disk full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/run_error.h"
#include "mailerstats/records.h"
#include "program_runs.h"
#include "testing/test_support.h"

namespace telvix::program {
namespace {

// Fills the disk that holds `path` with a file of that name, page by page,
// until no page is left.
void fill(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string page(4096, 'f');
  while (fd >= 0 && ::write(fd, page.data(), page.size()) > 0) {
  }
  ::close(fd);
}

class FullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root: skipped";
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      GTEST_SKIP() << "no mount namespace of its own (" << std::strerror(errno) << "): skipped";
    }
    char name[] = "/tmp/tvdXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    folder_ = name;
    if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::rmdir(folder_.c_str());
      folder_.clear();
      GTEST_SKIP() << "mounting a tmpfs is not allowed here: skipped";
    }
  }
  void TearDown() override {
    if (folder_.empty()) return;
    ::umount2(folder_.c_str(), MNT_DETACH);
    ::rmdir(folder_.c_str());
  }
  std::string at(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
};

TEST_F(FullDiskTest, NothingIsTornAndTheNextCallIsRecordedOnceThereIsRoom) {
  const ExampleCall call = example_call();
  // 40 history records end 16 bytes before a page's end, so the next record
  // crosses into a new page; 110 more log lines do the same for the log.
  std::string long_history;
  for (int i = 0; i < 20; ++i) long_history += example_file("OUTBOUND.HIS");
  std::string long_log = example_file("FD.LOG");
  for (int i = 0; i < 110; ++i) long_log += "  14 Mar 21:03:10 FD  Session end\r\n";
  ASSERT_EQ(long_history.size(), 4080U);
  ASSERT_LT(long_log.size() % 4096 + call.log_lines.size(), 4096U * 2);
  ASSERT_GT(long_log.size() % 4096 + call.log_lines.size(), 4096U);

  const std::string strace = find_on_path("strace");
  struct Case {
    const char* label;
    bool long_history_file;
    int section;
    bool reserves;  // false: strace makes every reservation fail as unsupported
  };
  const Case cases[] = {
      {"the history record crosses a page", true, 200, true},
      {"the log lines cross a page", false, 300, true},
      {"the history record crosses a page, no room reserved", true, 200, false},
      {"the log lines cross a page, no room reserved", false, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (!c.reserves && strace.empty()) {
      std::printf("%s: skipped, strace is not installed\n", c.label);
      continue;
    }
    ASSERT_TRUE(write_example_folder(folder_, MailerFiles::kAbsent));
    const std::string history = c.long_history_file ? long_history : example_file("OUTBOUND.HIS");
    const std::string log = c.long_history_file ? example_file("FD.LOG") : long_log;
    write_file(at("LASTCALL.1"), example_file("LASTCALL.1"));
    write_file(at("OUTBOUND.HIS"), history);
    write_file(at("FD.LOG"), log);
    fill(at("FILLER"));

    Launch full;
    full.folder = folder_;
    if (!c.reserves) {
      full.prefix = {strace,
                     "-f",
                     "-qq",
                     "-o",
                     "/dev/null",
                     "-e",
                     "trace=fallocate",
                     "-e",
                     "inject=fallocate:error=EOPNOTSUPP"};
    }
    const Outcome failed = run(full);
    // LASTCALL holds the call already.
    EXPECT_EQ(failed.status, 5);
    EXPECT_EQ(last_line(failed.output), report_line(error::kDiskFull, c.section));
    EXPECT_BYTES_EQ(last_call_after(call, 1), read_file(at("LASTCALL.1")).value_or(""));
    if (c.section == 200) {
      EXPECT_BYTES_EQ(history, read_file(at("OUTBOUND.HIS")).value_or(""));
    } else {
      const std::string now = read_file(at("OUTBOUND.HIS")).value_or("");
      EXPECT_TRUE(now.size() == history.size() + 102 && now.starts_with(history) &&
                  is_call_record(now.substr(history.size()), call));
    }
    EXPECT_BYTES_EQ(log, read_file(at("FD.LOG")).value_or(""));

    // Room made, the next call goes in whole, right after the old data.
    ::unlink(at("FILLER").c_str());
    const Outcome next = run(full);
    EXPECT_EQ(next.status, 0) << last_line(next.output);
    EXPECT_BYTES_EQ(last_call_after(call, 2), read_file(at("LASTCALL.1")).value_or(""));
    const std::string now_history = read_file(at("OUTBOUND.HIS")).value_or("");
    const std::size_t records = c.section == 200 ? 1 : 2;
    EXPECT_EQ(now_history.size(), history.size() + 102 * records);
    EXPECT_TRUE(now_history.starts_with(history));
    for (std::size_t record = history.size(); record < now_history.size(); record += 102) {
      EXPECT_TRUE(is_call_record(now_history.substr(record, 102), call)) << "record at " << record;
    }
    const std::string now_log = read_file(at("FD.LOG")).value_or("");
    std::size_t groups = 0;
    EXPECT_TRUE(now_log.starts_with(log) && split_call_groups(now_log, log.size(), call, &groups));
    EXPECT_EQ(groups, 1U);
    for (const char* file : {"LASTCALL.1", "OUTBOUND.HIS", "FD.LOG", "TELVIX.DAT", "DSZ.LOG"}) {
      ::unlink(at(file).c_str());
    }
  }
}

}  // namespace
}  // namespace telvix::program
