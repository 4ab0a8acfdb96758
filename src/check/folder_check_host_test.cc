// The findings that only a real folder shows: names as the host spells them
// under mapped drives, another program's lock, a FIFO; and the example folder
// left byte for byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "check/folder_check.h"
#include "common/run_error.h"
#include "testing/example_mailer.h"
#include "testing/fake_process.h"
#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

class FolderCheckHostTest : public HostFolderFixture {
 protected:
  void SetUp() override {
    HostFolderFixture::SetUp();
    make_folder("drive_c");
    make_folder("drive_c/MAIL");
    ASSERT_TRUE(write_example_folder(at("drive_c/MAIL")));
  }

  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> contents;
    for (const std::string& name : entries_of("drive_c/MAIL")) {
      if (std::filesystem::is_regular_file(at("drive_c/MAIL/" + name))) {
        contents[name] = contents_of("drive_c/MAIL/" + name);
      }
    }
    return contents;
  }

  // The check as telvix runs it: one look at every lock, never a wait.
  FolderCheck check(const std::string& dszlog = "C:\\MAIL\\DSZ.LOG") {
    auto fs = make_fs("C=" + at("drive_c"), at("drive_c/MAIL"));
    fs->set_lock_wait(std::chrono::milliseconds(0));
    FakeEnvironment environment({"DSZLOG=" + dszlog});
    const std::map<std::string, std::string> before = files();
    FolderCheck result = check_folder(*fs, environment, clock_, std::nullopt);
    EXPECT_EQ(files(), before) << "the check changed a file";
    return result;
  }

  static std::set<FindingKind> kinds_of(const FolderCheck& check) {
    std::set<FindingKind> kinds;
    for (const Finding& finding : check.findings) kinds.insert(finding.kind);
    return kinds;
  }

  FakeClock clock_{0};
};

TEST_F(FolderCheckHostTest, TheExampleFolderUnderAMappedDriveGivesNoFinding) {
  const FolderCheck result = check();
  EXPECT_TRUE(result.findings.empty()) << check_report(result, 0);
  EXPECT_EQ(problem_count(result), 0u);
  const std::string report = check_report(result, 0);
  EXPECT_NE(report.find("\nno problems, no notes: 6 calls of 2 networks, 4 would record and 2 "
                        "would find no stats\n"),
            std::string::npos)
      << report;
}

TEST_F(FolderCheckHostTest, HostNamesOfOneDosNameDifferingInCaseAreAProblem) {
  make_file("drive_c/MAIL/fd.log", "other\r\n");
  const FolderCheck result = check();
  ASSERT_EQ(kinds_of(result), std::set<FindingKind>{FindingKind::kCaseTwin})
      << check_report(result, 0);
  EXPECT_EQ(result.findings[0].host_path, at("drive_c/MAIL/FD.LOG"));
  EXPECT_NE(check_report(result, 0).find("C:\\MAIL\\FD.LOG (" + at("drive_c/MAIL/FD.LOG") +
                                         "): problem (error 75): host names that differ only in "
                                         "case"),
            std::string::npos)
      << check_report(result, 0);
  EXPECT_NE(check_report(result, 0).find("(\"FD.LOG\" and \"fd.log\")"), std::string::npos);
}

TEST_F(FolderCheckHostTest, ALongHostNameIsNotTheFileTheMailerSees) {
  std::filesystem::rename(at("drive_c/MAIL/OUTBOUND.HIS"), at("drive_c/MAIL/Outbound.History"));
  const FolderCheck result = check();
  EXPECT_EQ(kinds_of(result),
            (std::set<FindingKind>{FindingKind::kLongHostName, FindingKind::kHistoryMissingInUse}))
      << check_report(result, 0);
  EXPECT_NE(check_report(result, 0).find("(\"Outbound.History\")"), std::string::npos)
      << check_report(result, 0);
}

// Another program's lock: the calls meet it at once, as a call meets it
// once its wait is over.
TEST_F(FolderCheckHostTest, ALockThatAnotherProgramHoldsNowStopsTheCallsAtOnce) {
  const int fd = ::open(at("drive_c/MAIL/LASTCALL.1").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  const auto start = std::chrono::steady_clock::now();
  const FolderCheck result = check();
  const auto took = std::chrono::steady_clock::now() - start;
  ::close(fd);
  const std::string report = check_report(result, 0);
  EXPECT_LT(took, std::chrono::seconds(2)) << "the check waited for the lock";
  EXPECT_NE(report.find("HARBOUR B: would stop with \"Other ERROR % 70  at  100 \""),
            std::string::npos)
      << report;
  EXPECT_GT(problem_count(result), 0u);
}

TEST_F(FolderCheckHostTest, AFifoAsTheTransferLogStopsEveryCallWithoutWaitingOnIt) {
  std::filesystem::remove(at("drive_c/MAIL/DSZ.LOG"));
  ASSERT_EQ(::mkfifo(at("drive_c/MAIL/DSZ.LOG").c_str(), 0644), 0);
  const FolderCheck result = check();
  const std::string report = check_report(result, 0);
  ASSERT_TRUE(result.loading_stop.has_value()) << report;
  EXPECT_EQ(result.loading_stop->report.failure->number, error::kPathFileAccessError) << report;
  EXPECT_EQ(report.rfind("every call would stop with \"Other ERROR % 75  at  0 \"\n", 0), 0u)
      << report;
}

// A folder of nine letters: TELVIX makes the ninth an extension and finds the
// folder all the same; the mailer's DOS programs may not. A note, not a problem.
TEST_F(FolderCheckHostTest, ANineLetterFolderTheCallFindsIsANote) {
  make_folder("drive_c/MAIL/TRANSFER.S");
  std::filesystem::rename(at("drive_c/MAIL/DSZ.LOG"), at("drive_c/MAIL/TRANSFER.S/DSZ.LOG"));
  const FolderCheck result = check("transfers\\dsz.log");
  const std::string report = check_report(result, 0);
  EXPECT_EQ(kinds_of(result), std::set<FindingKind>{FindingKind::kNinthCharacter}) << report;
  EXPECT_EQ(problem_count(result), 0u) << report;
  EXPECT_NE(report.find("HARBOUR B: would record"), std::string::npos) << report;
}

}  // namespace
}  // namespace telvix
