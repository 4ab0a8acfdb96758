// Files that are not regular files where TELVIX expects one: a FIFO without
// a writer, /dev/zero and a folder as the transfer log, a FIFO as LASTCALL.1.
// Each is refused at once with error 75 in its section, never a hang, and
// nothing is written. A symbolic link to a regular file is followed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "common/run_error.h"
#include "program_runs.h"

namespace telvix::program {
namespace {

TEST(OddFilesTest, AFileThatIsNoRegularFileIs75AtOnce) {
  struct Case {
    const char* label;
    const char* dszlog;
    const char* fifo;    // made in the folder, in place of any file of that name
    const char* folder;  // made in the folder
    int section;
  };
  const Case cases[] = {
      {"a FIFO as the transfer log", "PIPE.LOG", "PIPE.LOG", nullptr, 0},
      {"/dev/zero as the transfer log", "/dev/zero", nullptr, nullptr, 0},
      {"a folder as the transfer log", "LOGS", nullptr, "LOGS", 0},
      {"a FIFO as LASTCALL.1", "DSZ.LOG", "LASTCALL.1", nullptr, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MailerFolder folder;
    if (c.fifo != nullptr) {
      ::unlink(folder.at(c.fifo).c_str());
      ASSERT_EQ(::mkfifo(folder.at(c.fifo).c_str(), 0644), 0);
    }
    if (c.folder != nullptr) {
      ASSERT_EQ(::mkdir(folder.at(c.folder).c_str(), 0755), 0);
    }
    Launch odd;
    odd.folder = folder.path();
    odd.environment = {std::string("DSZLOG=") + c.dszlog};
    const Outcome outcome = run(odd, std::chrono::seconds(20));
    EXPECT_FALSE(outcome.hung);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(last_line(outcome.output), report_line(error::kPathFileAccessError, c.section));
    EXPECT_LT(outcome.took, std::chrono::seconds(10));
    for (const char* file : kExampleMailerFiles) {
      if (c.fifo != nullptr && std::string(file) == c.fifo) {
        EXPECT_TRUE(std::filesystem::is_fifo(folder.at(file)));
      } else {
        EXPECT_EQ(folder.contents(file), example_file(file)) << file;
      }
    }
  }
}

TEST(OddFilesTest, ASymbolicLinkToARegularFileIsFollowed) {
  const ExampleCall call = example_call();
  MailerFolder folder;
  ASSERT_EQ(::rename(folder.at("LASTCALL.1").c_str(), folder.at("mailer-lastcall").c_str()), 0);
  ASSERT_EQ(::symlink("mailer-lastcall", folder.at("LASTCALL.1").c_str()), 0);
  Launch linked;
  linked.folder = folder.path();
  const Outcome outcome = run(linked);
  EXPECT_EQ(outcome.status, 0) << last_line(outcome.output);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.at("LASTCALL.1")));
  EXPECT_EQ(folder.contents("mailer-lastcall"), call.last_call);
}

}  // namespace
}  // namespace telvix::program
