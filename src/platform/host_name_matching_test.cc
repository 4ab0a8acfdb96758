#include "platform/host_name_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "testing/dos_name.h"
#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

using HostNameMatchingTest = HostFolderFixture;

TEST_F(HostNameMatchingTest, FindsEntriesByTheMatchingRule) {
  make_folder("area");
  for (const char* name : {"dsz.log", "Mixed.Txt", "readme.markdown", "lastcall.1", "LASTCALL.1",
                           "abc.txt", "Abc.txt", "ABC.txt", "zebrastr.1", "ZEBRASTR1", "mail"}) {
    make_file(std::string("area/") + name, name);
  }
  make_folder("area/Mail");
  make_folder("area/transfer_logs");
  make_file("area/transfer_logs/dsz.log", "");
  // Outside every drive folder: here no emulator shows the entries.
  auto fs = make_fs("", root_);

  struct Case {
    const char* name;
    const char* host;  // below the test folder; nullptr: a folder on the way is missing
  };
  const Case cases[] = {
      {"AREA\\DSZ.LOG", "area/dsz.log"},
      {"area\\mixed.txt", "area/Mixed.Txt"},
      {"AREA\\README.MARKDOWN", "area/readme.markdown"},  // by its 8.3 form
      {"AREA\\LASTCALL.1", "area/LASTCALL.1"},            // the exact spelling first
      {"AREA\\ABC.TXT", "area/ABC.txt"},                  // then byte order
      {"AREA\\ZEBRASTR.1", "area/zebrastr.1"},            // letter case before 8.3 form
      {"AREA\\ZEBRASTR1", "area/zebrastr.1"},             // the same name
      {"AREA\\MAIL\\X", "area/Mail/X"},                   // a folder, not the file
      {"AREA\\TRANSFER_LOGS\\DSZ.LOG", "area/transfer_logs/dsz.log"},
      {"AREA\\newfile.txt", "area/NEWFILE.TXT"},  // missing: its normalised name
      {"AREA\\NOSUCH\\X", nullptr},
      {"AREA\\DSZ.LOG\\X", nullptr},  // a file in place of a folder
      {"NOSUCH.DIR\\X", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = fs->host_path(dos_name(c.name, *fs));
    if (c.host == nullptr) {
      EXPECT_EQ(got, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(got.value_or("(none)"), at(c.host)) << c.name;
    }
  }
}

// A host path as a DOS name from the root: "/srv/bbs" is "\\srv\\bbs".
std::string name_from_root(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

TEST_F(HostNameMatchingTest, InsideDriveFoldersOnlyTheSameNameButForCaseIsTheEntry) {
  make_folder("bbs_system");
  make_folder("bbs_system/drive_c");
  make_folder("bbs_system/drive_c/fd");
  make_folder("bbs_system/drive_c/fd/Mail");
  make_folder("bbs_system/drive_c/fd/transfer_logs");
  make_folder("bbs_system/tools");
  for (const char* name : {"fd/outbound.history", "fd/LastCall.1", "fd/dsz.logfile", "fd/zebrastr1",
                           "fd/transfer_logs/dsz.log"}) {
    make_file(std::string("bbs_system/drive_c/") + name, name);
  }
  make_file("bbs_system/tools/outbound.history", "");
  const std::string drive_c = "C=" + at("bbs_system/drive_c");
  // The working directory inside drive C, and outside it: in the host's own tree.
  auto inside = make_fs(drive_c, at("bbs_system/drive_c/fd"));
  auto outside = make_fs(drive_c, at("bbs_system/tools"));
  ASSERT_EQ(outside->current_drive(), 0);
  const std::string fd_from_root = name_from_root(at("bbs_system/drive_c/fd"));

  struct Case {
    const HostFileSystem* fs;
    std::string name;
    const char* host;  // below the test folder; nullptr: a folder on the way is missing
  };
  const Case cases[] = {
      // An emulator shows outbound.history as OUTBOU~1.HIS: OUTBOUND.HIS is missing.
      {inside.get(), "OUTBOUND.HIS", "bbs_system/drive_c/fd/OUTBOUND.HIS"},
      {inside.get(), "C:\\FD\\OUTBOUND.HIS", "bbs_system/drive_c/fd/OUTBOUND.HIS"},
      {inside.get(), "C:\\FD\\DSZ.LOG", "bbs_system/drive_c/fd/DSZ.LOG"},
      {inside.get(), "ZEBRASTR1", "bbs_system/drive_c/fd/ZEBRASTR.1"},
      {inside.get(), "lastcall.1", "bbs_system/drive_c/fd/LastCall.1"},
      {inside.get(), "MAIL\\X", "bbs_system/drive_c/fd/Mail/X"},
      {inside.get(), "TRANSFER_LOGS\\DSZ.LOG", nullptr},  // no folder by its 8.3 form either
      {inside.get(), "LASTCALL.1\\X", nullptr},
      // Outside, the 8.3 form still finds an entry; a walk through the host's
      // own tree keeps it for the folders above the drive folder (bbs_system)
      // and leaves it once inside.
      {outside.get(), "OUTBOUND.HIS", "bbs_system/tools/outbound.history"},
      {outside.get(), fd_from_root + "\\OUTBOUND.HIS", "bbs_system/drive_c/fd/OUTBOUND.HIS"},
      {outside.get(), fd_from_root + "\\LASTCALL.1", "bbs_system/drive_c/fd/LastCall.1"},
      {outside.get(), fd_from_root + "\\TRANSFER_LOGS\\DSZ.LOG", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> got = c.fs->host_path(dos_name(c.name, *c.fs));
    if (c.host == nullptr) {
      EXPECT_EQ(got, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(got.value_or("(none)"), at(c.host)) << c.name;
    }
  }

  // A missing file is made under its DOS name beside the longer one.
  ASSERT_EQ(inside->create(dos_name("OUTBOUND.HIS", *inside)), HostError::kNone);
  EXPECT_EQ(entries_of("bbs_system/drive_c/fd"),
            (std::vector<std::string>{"LastCall.1", "Mail", "OUTBOUND.HIS", "dsz.logfile",
                                      "outbound.history", "transfer_logs", "zebrastr1"}));
  EXPECT_EQ(contents_of("bbs_system/drive_c/fd/outbound.history"), "fd/outbound.history");
}

TEST_F(HostNameMatchingTest, RefusesNameClashesInsideDriveFolders) {
  make_folder("drive_c");
  make_folder("drive_c/FD");
  make_file("drive_c/FD/FD.LOG", "upper");
  make_file("drive_c/FD/fd.log", "lower");
  make_folder("drive_c/FD/LOGS");
  make_folder("drive_c/FD/logs");
  make_file("drive_c/FD/Logs", "a file");
  make_file("drive_c/FD/LOGS/DSZ.LOG", "log");
  const std::vector<std::string> before = entries_of("drive_c/FD");
  auto fs = make_fs("C=" + at("drive_c"), at("drive_c/FD"));
  std::vector<std::string> lines;
  fs->set_message_sink([&lines](const std::string& line) { lines.push_back(line); });

  struct Case {
    const char* name;
    const char* line;
  };
  const Case cases[] = {
      {"FD.LOG", "C:\\FD\\FD.LOG matches FD.LOG and fd.log; keep one"},
      {"C:\\fd\\Logs\\dsz.log", "C:\\FD\\LOGS matches LOGS, Logs and logs; keep one"},
  };
  for (const Case& c : cases) {
    lines.clear();
    const DosName name = dos_name(c.name, *fs);
    FileHandle handle = -1;
    EXPECT_EQ(host_error_name(fs->open(name, FileSystem::Access::kRead, &handle)),
              host_error_name(HostError::kNameClash))
        << c.name;
    EXPECT_EQ(host_error_name(fs->open(name, FileSystem::Access::kReadWrite, &handle)),
              host_error_name(HostError::kNameClash))
        << c.name;
    EXPECT_EQ(host_error_name(fs->create(name)), host_error_name(HostError::kNameClash)) << c.name;
    EXPECT_EQ(lines, std::vector<std::string>(3, c.line)) << c.name;
  }
  EXPECT_EQ(entries_of("drive_c/FD"), before);
  EXPECT_EQ(entries_of("drive_c/FD/LOGS"), std::vector<std::string>{"DSZ.LOG"});
  EXPECT_EQ(contents_of("drive_c/FD/FD.LOG"), "upper");
  EXPECT_EQ(contents_of("drive_c/FD/fd.log"), "lower");

  // Without the mapping no emulator looks: the exact spelling is taken, as ever.
  lines.clear();
  auto plain = make_fs("", at("drive_c/FD"));
  plain->set_message_sink([&lines](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(plain->host_path(dos_name("FD.LOG", *plain)).value_or("(none)"),
            at("drive_c/FD/FD.LOG"));
  EXPECT_EQ(plain->host_path(dos_name("LOGS\\DSZ.LOG", *plain)).value_or("(none)"),
            at("drive_c/FD/LOGS/DSZ.LOG"));
  EXPECT_TRUE(lines.empty());
}

TEST_F(HostNameMatchingTest, StrayCopiesWithBlanksAreNeverTheFile) {
  // "LASTCALL.1 " and "FD .LOG" are what a program that kept a name's blanks
  // made beside the mailer's files; DOS cannot spell them.
  make_folder("drive_c");
  make_folder("drive_c/FD");
  for (const char* name :
       {"LASTCALL.1", "LASTCALL.1 ", "FD.LOG", "FD .LOG", "ONLY.1 ", "dsz .log"}) {
    make_file(std::string("drive_c/FD/") + name, name);
  }
  auto mapped = make_fs("C=" + at("drive_c"), at("drive_c/FD"));
  auto plain = make_fs("", at("drive_c/FD"));

  struct Case {
    const char* name;
    const char* host;  // below drive_c/FD
  };
  const Case cases[] = {
      {"LASTCALL.1 ", "LASTCALL.1"}, {"LASTCALL .1", "LASTCALL.1"}, {"FD .LOG", "FD.LOG"},
      {"FD.LOG  ", "FD.LOG"},        {"ONLY.1", "ONLY.1"},          {"ONLY.1 ", "ONLY.1"},
      {"DSZ.LOG", "DSZ.LOG"},        {"dsz .log", "DSZ.LOG"},
  };
  for (const HostFileSystem* fs : {mapped.get(), plain.get()}) {
    for (const Case& c : cases) {
      EXPECT_EQ(fs->host_path(dos_name(c.name, *fs)).value_or("(none)"),
                at(std::string("drive_c/FD/") + c.host))
          << "\"" << c.name << "\"" << (fs == mapped.get() ? " mapped" : " unmapped");
    }
  }
}

TEST_F(HostNameMatchingTest, DevicesOnlyWhereDosProgramsLook) {
  make_folder("bbs");
  make_folder("bbs/drive_c");
  make_folder("bbs/drive_c/fd");
  make_folder("bbs/logs");
  const std::string drive_c = "C=" + at("bbs/drive_c");
  auto inside = make_fs(drive_c, at("bbs/drive_c/fd"));
  auto outside = make_fs(drive_c, at("bbs/logs"));
  auto plain = make_fs("", at("bbs/drive_c/fd"));
  ASSERT_EQ(outside->current_drive(), 0);
  const std::string fd = name_from_root(at("bbs/drive_c/fd"));
  const std::string logs = name_from_root(at("bbs/logs"));

  struct Case {
    const HostFileSystem* fs;
    std::string name;
    bool devices;
  };
  const Case cases[] = {
      {plain.get(), fd + "\\COM1.LOG", false},  // no emulator looks anywhere
      {plain.get(), "COM1.LOG", false},
      {inside.get(), "COM1.LOG", true},  // drive C is shown
      {inside.get(), "\\COM1.LOG", true},
      {outside.get(), logs + "\\COM1.LOG", false},
      {outside.get(), "COM1.LOG", false},
      {outside.get(), fd + "\\COM1.LOG", true},  // into the drive folder
      {outside.get(), name_from_root(at("bbs/drive_c")) + "\\CON", true},
      {outside.get(), name_from_root(at("bbs")) + "\\CON", false},
      {outside.get(), fd + "\\NOSUCH\\CON", false},  // the open finds no folder
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fs->shows_devices(dos_name(c.name, *c.fs)), c.devices) << c.name;
  }
}

}  // namespace
}  // namespace telvix
