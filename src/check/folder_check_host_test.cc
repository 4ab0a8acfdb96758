// The findings that only a real folder shows: names as the host spells them
// under mapped drives, another program's lock, a FIFO; and the example folder
// left byte for byte as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "check/folder_check.h"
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
    for (const char* name : {"TELVIX.DAT", "DSZ.LOG", "LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"}) {
      make_file(std::string("drive_c/MAIL/") + name, example_file(name));
    }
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

  FolderCheck check() {
    auto fs = make_fs("C=" + at("drive_c"), at("drive_c/MAIL"));
    const std::map<std::string, std::string> before = files();
    FolderCheck result = check_folder(*fs, environment_, std::nullopt);
    EXPECT_EQ(files(), before) << "the check changed a file";
    return result;
  }

  static std::set<FindingKind> kinds_of(const FolderCheck& check) {
    std::set<FindingKind> kinds;
    for (const Finding& finding : check.findings) kinds.insert(finding.kind);
    return kinds;
  }

  FakeEnvironment environment_{{"DSZLOG=C:\\MAIL\\DSZ.LOG"}};
};

TEST_F(FolderCheckHostTest, TheExampleFolderUnderAMappedDriveGivesNoFinding) {
  const FolderCheck result = check();
  EXPECT_TRUE(result.findings.empty()) << check_report(result);
  EXPECT_EQ(check_report(result), "no problems, no notes in 5 files\n");
}

TEST_F(FolderCheckHostTest, HostNamesOfOneDosNameDifferingInCaseAreAProblem) {
  make_file("drive_c/MAIL/fd.log", "other\r\n");
  const FolderCheck result = check();
  ASSERT_EQ(kinds_of(result), std::set<FindingKind>{FindingKind::kCaseTwin})
      << check_report(result);
  EXPECT_EQ(result.findings[0].host_path, at("drive_c/MAIL/FD.LOG"));
  EXPECT_NE(check_report(result).find("C:\\MAIL\\FD.LOG (" + at("drive_c/MAIL/FD.LOG") +
                                      "): problem (error 75): host names that differ only in "
                                      "case"),
            std::string::npos)
      << check_report(result);
  EXPECT_NE(check_report(result).find("(\"FD.LOG\" and \"fd.log\")"), std::string::npos);
}

TEST_F(FolderCheckHostTest, ALongHostNameIsNotTheFileTheMailerSees) {
  std::filesystem::rename(at("drive_c/MAIL/OUTBOUND.HIS"), at("drive_c/MAIL/Outbound.History"));
  const FolderCheck result = check();
  EXPECT_EQ(kinds_of(result),
            (std::set<FindingKind>{FindingKind::kLongHostName, FindingKind::kHistoryMissingInUse}))
      << check_report(result);
  EXPECT_NE(check_report(result).find("(\"Outbound.History\")"), std::string::npos)
      << check_report(result);
}

TEST_F(FolderCheckHostTest, ALockThatAnotherProgramHoldsNowIsAProblem) {
  const int fd = ::open(at("drive_c/MAIL/LASTCALL.1").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  const FolderCheck result = check();
  ::close(fd);
  EXPECT_EQ(kinds_of(result), std::set<FindingKind>{FindingKind::kLocked}) << check_report(result);
  EXPECT_EQ(result.findings.at(0).file, "C:\\MAIL\\LASTCALL.1");
}

TEST_F(FolderCheckHostTest, AFifoAsTheTransferLogIsRefusedWithoutWaitingOnIt) {
  std::filesystem::remove(at("drive_c/MAIL/DSZ.LOG"));
  ASSERT_EQ(::mkfifo(at("drive_c/MAIL/DSZ.LOG").c_str(), 0644), 0);
  const FolderCheck result = check();
  EXPECT_EQ(kinds_of(result), std::set<FindingKind>{FindingKind::kLogUnusable})
      << check_report(result);
  EXPECT_NE(check_report(result).find("(not a plain file)"), std::string::npos);
}

}  // namespace
}  // namespace telvix
