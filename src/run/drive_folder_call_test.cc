// Whole calls in a mailer folder inside a mapped drive folder, where a DOS
// emulator shows the same files: a longer host name is not the mailer's file,
// and two host names for one DOS name stop the run in that file's section with
// the file left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "run/run_sequence.h"
#include "testing/fake_console_output.h"
#include "testing/fake_process.h"
#include "testing/host_folder_fixture.h"
#include "testing/local_time_values.h"

namespace telvix {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(TELVIX_SOURCE_DIR) / "examples" / "mailer";

struct DriveCase {
  const char* label;
  // Makes the host entries of the case in the mailer folder C:\FD.
  std::function<void(const fs::path& fd)> arrange;
  const char* dszlog;
  int status;
  const char* report;  // the last line on the screen, "" for a complete run
  std::vector<std::string> messages;
  // The files below drive C that the run changes or makes, by host path.
  std::vector<std::string> changed;
  // The file the failure's cause names, by its DOS name and its host path
  // below drive C; nullptr for none.
  const char* told_dos_name = nullptr;
  const char* told_host_path = nullptr;
};

const DriveCase kDriveCases[] = {
    {"the history only under a longer host name",
     [](const fs::path& fd) { fs::rename(fd / "OUTBOUND.HIS", fd / "outbound.history"); },
     "C:\\FD\\DSZ.LOG",
     kExitDone,
     "",
     {},
     {"FD/LASTCALL.1", "FD/OUTBOUND.HIS", "FD/FD.LOG"}},
    {"the mailer log in two spellings",
     [](const fs::path& fd) { fs::copy(fd / "FD.LOG", fd / "fd.log"); },
     "C:\\FD\\DSZ.LOG",
     kExitPartly,
     "Other ERROR % 75  at  300 ",
     {"C:\\FD\\FD.LOG matches FD.LOG and fd.log; keep one"},
     {"FD/LASTCALL.1", "FD/OUTBOUND.HIS"}},
    {"the transfer log's folder in two spellings",
     [](const fs::path& fd) {
       for (const char* folder : {"LOGS", "logs"}) {
         fs::create_directory(fd.parent_path() / folder);
         fs::copy(fd / "DSZ.LOG", fd.parent_path() / folder / "DSZ.LOG");
       }
     },
     "C:\\LOGS\\DSZ.LOG",
     kExitFailed,
     "Other ERROR % 75  at  0 ",
     {"C:\\LOGS matches LOGS and logs; keep one"},
     {}},
    {"a transfer log that is not there, under a host name in lower case",
     [](const fs::path& fd) { fs::create_directory(fd.parent_path() / "logs"); },
     "C:\\LOGS\\DSZ.LOG",
     kExitFailed,
     "C:\\LOGS\\DSZ.LOG not found",
     {},
     {},
     "C:\\LOGS\\DSZ.LOG",
     "logs/DSZ.LOG"},
};

class DriveFolderCallTest : public HostFolderFixture {
 protected:
  // Every file below the test folder's `relative` with its bytes, by path
  // below that folder.
  std::map<std::string, std::string> snapshot(const std::string& relative) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(at(relative))) {
      if (entry.is_regular_file()) {
        const std::string below = fs::relative(entry.path(), at(relative)).string();
        files[below] = contents_of(relative + "/" + below);
      }
    }
    return files;
  }
};

TEST_F(DriveFolderCallTest, TheMailerSeesTheFilesTheRunWrites) {
  int number = 0;
  for (const DriveCase& c : kDriveCases) {
    SCOPED_TRACE(c.label);
    const std::string drive_c = "case" + std::to_string(++number);
    const fs::path fd = at(drive_c + "/FD");
    fs::create_directories(fd);
    for (const char* name : {"TELVIX.DAT", "DSZ.LOG", "LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"}) {
      fs::copy(kExamples / name, fd / name);
    }
    c.arrange(fd);
    const std::map<std::string, std::string> before = snapshot(drive_c);

    std::string problem;
    auto files = HostFileSystem::create("C=" + at(drive_c), fd.string(), &problem);
    ASSERT_TRUE(files) << problem;
    std::vector<std::string> messages;
    files->set_message_sink([&messages](const std::string& line) { messages.push_back(line); });
    FakeConsoleOutput output;
    FakeEnvironment environment({std::string("DSZLOG=") + c.dszlog});
    FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
    Remarks remarks;
    Host host{output, *files, environment, clock, "HARBOUR B", &remarks};
    EXPECT_EQ(run_sequence(host), c.status) << output.bytes();
    if (c.told_dos_name != nullptr) {
      // The cause names the file as DOS has it and as the host does.
      const std::string told =
          std::string(c.told_dos_name) + " (" + at(drive_c) + "/" + c.told_host_path + ")";
      EXPECT_NE(remarks.text().find(told), std::string::npos) << remarks.text();
    }

    if (*c.report != '\0') {
      EXPECT_TRUE(output.bytes().ends_with(std::string(c.report) + "\r\n")) << output.bytes();
    }
    EXPECT_EQ(messages, c.messages);

    // Only the files the run got to are changed, and the history record went
    // where the mailer looks for it.
    std::map<std::string, std::string> after = snapshot(drive_c);
    std::map<std::string, std::string> unchanged = before;
    for (const std::string& name : c.changed) {
      EXPECT_NE(after.count(name) ? after.at(name) : "<missing>",
                before.count(name) ? before.at(name) : "<missing>")
          << name;
      after.erase(name);
      unchanged.erase(name);
    }
    EXPECT_EQ(after, unchanged);
    if (before.count("FD/OUTBOUND.HIS") == 0 && c.status == kExitDone) {
      EXPECT_EQ(contents_of(drive_c + "/FD/OUTBOUND.HIS").size(), 102u);
    }
  }
}

}  // namespace
}  // namespace telvix
