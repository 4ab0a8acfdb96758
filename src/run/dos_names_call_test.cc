// Whole calls on real folders with the names that DOS reads otherwise than
// they are written: blanks that pad a base name or an extension, and device
// names. Each case runs with the mailer folder inside a mapped drive C and
// without a mapping, first as a dry run (which must change nothing and tell
// the files by their DOS names), then for real.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "run/dry_run.h"
#include "run/run_sequence.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_process.h"
#include "testing/host_folder_fixture.h"
#include "testing/local_time_values.h"
#include "testing/test_support.h"

namespace telvix {
namespace {

namespace fs = std::filesystem;

enum class Drives { kBoth, kMapped, kUnmapped };

struct NameCase {
  const char* label;
  Drives drives;
  const char* suffix;      // TELVIX.DAT's first line: LASTCALL's suffix
  const char* mailer_log;  // its second line
  // The transfer log's name in the mailer folder, given as C:\FD\<name> when
  // mapped and as a host path without the mapping.
  const char* dszlog;
  int status;
  const char* report;  // the last line on the screen, "" for a complete run
  // The entries of the mailer folder that the run changes or makes.
  std::vector<std::string> changed;
};

const std::vector<std::string> kAllThree = {"FD.LOG", "LASTCALL.1", "OUTBOUND.HIS"};

const NameCase kNameCases[] = {
    {"suffix 1 and a blank", Drives::kBoth, "1 ", "FD.LOG", "DSZ.LOG", kExitDone, "", kAllThree},
    {"suffix 1 and three blanks", Drives::kBoth, "1   ", "FD.LOG", "DSZ.LOG", kExitDone, "",
     kAllThree},
    {"the mailer log FD .LOG", Drives::kBoth, "1", "FD .LOG", "DSZ.LOG", kExitDone, "", kAllThree},
    {"the mailer log with blanks behind", Drives::kBoth, "1", "fd.log  ", "DSZ.LOG", kExitDone, "",
     kAllThree},
    {"the transfer log DSZ .LOG", Drives::kBoth, "1", "FD.LOG", "DSZ .LOG", kExitDone, "",
     kAllThree},
    {"the transfer log with blanks behind", Drives::kBoth, "1", "FD.LOG", "DSZ.LOG ", kExitDone, "",
     kAllThree},
    {"the mailer log CON and a blank",
     Drives::kBoth,
     "1",
     "CON ",
     "DSZ.LOG",
     kExitPartly,
     "Other ERROR % 68  at  300 ",
     {"LASTCALL.1", "OUTBOUND.HIS"}},
    {"the mailer log CLOCK$",
     Drives::kBoth,
     "1",
     "CLOCK$",
     "DSZ.LOG",
     kExitPartly,
     "Other ERROR % 68  at  300 ",
     {"LASTCALL.1", "OUTBOUND.HIS"}},
    {"the mailer log com3 .log",
     Drives::kBoth,
     "1",
     "com3 .log",
     "DSZ.LOG",
     kExitPartly,
     "Other ERROR % 68  at  300 ",
     {"LASTCALL.1", "OUTBOUND.HIS"}},
    {"the mailer log of blanks before its dot",
     Drives::kBoth,
     "1",
     "  .LOG",
     "DSZ.LOG",
     kExitPartly,
     "Other ERROR % 64  at  300 ",
     {"LASTCALL.1", "OUTBOUND.HIS"}},
    // COM1.LOG is a device where DOS programs look, a plain file elsewhere.
    {"the transfer log COM1.LOG in a drive",
     Drives::kMapped,
     "1",
     "FD.LOG",
     "COM1.LOG",
     kExitFailed,
     "Other ERROR % 68  at  0 ",
     {}},
    {"the transfer log COM1.LOG by its host path", Drives::kUnmapped, "1", "FD.LOG", "com1.log",
     kExitDone, "", kAllThree},
};

class DosNamesCallTest : public HostFolderFixture {
 protected:
  std::map<std::string, std::string> snapshot(const fs::path& folder) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files[entry.path().filename().string()] = contents_of(fs::relative(entry.path(), root_));
    }
    return files;
  }
};

TEST_F(DosNamesCallTest, TheMailersOwnFilesAreTheOnesUsed) {
  int number = 0;
  for (const NameCase& c : kNameCases) {
    for (const bool mapped : {true, false}) {
      if (c.drives == (mapped ? Drives::kUnmapped : Drives::kMapped)) continue;
      SCOPED_TRACE(std::string(c.label) + (mapped ? ", drive C mapped" : ", no mapping"));
      const std::string drive_c = "case" + std::to_string(++number);
      const fs::path fd = at(drive_c + "/FD");
      fs::create_directories(fd);
      for (const char* name : {"DSZ.LOG", "LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"}) {
        fs::copy(fs::path(TELVIX_SOURCE_DIR) / "examples" / "mailer" / name, fd / name);
      }
      fs::copy(fd / "DSZ.LOG", fd / "COM1.LOG");
      make_file(drive_c + "/FD/TELVIX.DAT", std::string(c.suffix) + "\r\n" + c.mailer_log + "\r\n" +
                                                example_file("TELVIX.DAT").substr(11));
      // What an earlier run made of the suffix "1 ": no DOS program sees it.
      make_file(drive_c + "/FD/LASTCALL.1 ", "a stray copy");
      const std::map<std::string, std::string> before = snapshot(fd);

      const std::string dszlog =
          mapped ? std::string("C:\\FD\\") + c.dszlog : fd.string() + "/" + c.dszlog;
      FakeEnvironment environment({"DSZLOG=" + dszlog});
      FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
      auto files = make_fs(mapped ? "C=" + at(drive_c) : "", fd.string());
      ASSERT_TRUE(files);

      FakeConsoleOutput dry_output;
      Host dry_host{dry_output, *files, environment, clock, "HARBOUR B"};
      const DryRun dry = dry_run(dry_host);
      EXPECT_EQ(snapshot(fd).size(), before.size());
      for (const auto& [name, bytes] : snapshot(fd)) {
        EXPECT_BYTES_EQ(before.count(name) != 0 ? before.at(name) : "<new>", bytes) << name;
      }

      FakeConsoleOutput output;
      Host host{output, *files, environment, clock, "HARBOUR B"};
      EXPECT_EQ(run_sequence(host), c.status) << output.bytes();
      EXPECT_EQ(dry.status, c.status);
      EXPECT_BYTES_EQ(dry_output.bytes(), output.bytes());
      if (*c.report != '\0') {
        EXPECT_TRUE(output.bytes().ends_with(std::string(c.report) + "\r\n")) << output.bytes();
      }

      // Only the mailer's own files changed, nothing was made beside them,
      // and the dry run named each by its DOS name.
      std::map<std::string, std::string> after = snapshot(fd);
      std::map<std::string, std::string> unchanged = before;
      for (const std::string& name : c.changed) {
        EXPECT_NE(after[name], before.at(name)) << name;
        EXPECT_NE(dry.changes.find("\\FD\\" + name + ": "), std::string::npos) << name << " in\n"
                                                                               << dry.changes;
        after.erase(name);
        unchanged.erase(name);
      }
      std::vector<std::string> names_after;
      std::vector<std::string> names_unchanged;
      for (const auto& [name, bytes] : after) names_after.push_back(name);
      for (const auto& [name, bytes] : unchanged) names_unchanged.push_back(name);
      EXPECT_EQ(names_after, names_unchanged);
      for (const auto& [name, bytes] : unchanged) {
        if (after.count(name) != 0) {
          EXPECT_BYTES_EQ(bytes, after.at(name)) << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace telvix
