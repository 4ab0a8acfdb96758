#include "platform/host_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_component.h"
#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> components;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (!part.empty()) components.push_back(part);
  }
  return components;
}

// The DosName that the core's file-name rule makes of a plain name: a drive
// ("D:") or the current one, then components separated by backslashes, from
// the drive's root after a leading backslash, below its current directory
// otherwise.
DosName dos_name(const std::string& given, const FileSystem& fs) {
  DosName name;
  std::string path = given;
  name.drive = fs.current_drive();
  if (path.size() >= 2 && path[1] == ':') {
    name.drive = fold_letter(path[0]);
    path.erase(0, 2);
  }
  if (path.empty() || path.front() != '\\') {
    name.components = fs.current_directory(name.drive).value();
    name.host_components = name.components.size();
  }
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '\\');) {
    if (!part.empty()) name.components.push_back(normalise_component(part).value());
  }
  name.text = given;
  return name;
}

using HostFileSystemTest = HostFolderFixture;

TEST_F(HostFileSystemTest, RefusesMalformedDriveSettings) {
  const char* const settings[] = {"C",         "C=",         "C=relative/x", "1=/x", "CD=/x",
                                  "C=/a/../b", "C=/a/./b",   "c=/x;C=/y",    ";",    ";;",
                                  " C=/x",     "C=/x; D=/y", "C:/srv/bbs"};
  for (const char* setting : settings) {
    std::string problem;
    EXPECT_EQ(HostFileSystem::create(setting, root_, &problem), nullptr) << setting;
    EXPECT_FALSE(problem.empty()) << setting;
  }
  std::string problem;
  EXPECT_EQ(HostFileSystem::create("", "relative", &problem), nullptr);
  EXPECT_EQ(HostFileSystem::create("", "", &problem), nullptr);
  EXPECT_NE(HostFileSystem::create("c=/x;D=/y;", root_, &problem), nullptr) << problem;
}

TEST_F(HostFileSystemTest, TakesCurrentDriveAndDirectoryFromWorkingDirectory) {
  make_folder("bbs");
  make_folder("bbs/my work");
  make_folder("other");
  using Components = std::optional<std::vector<std::string>>;
  const Components none = std::nullopt;
  const Components root = std::vector<std::string>{};

  // Without a setting: drive C is the host root, the working directory its
  // current directory.
  auto plain = make_fs("", at("bbs/my work"));
  EXPECT_EQ(plain->current_drive(), 'C');
  EXPECT_EQ(plain->current_directory('C'), Components(split_path(at("bbs/my work"))));
  EXPECT_EQ(plain->current_directory('D'), none);
  EXPECT_EQ(plain->current_directory(0), none);

  // The deepest mapped folder that holds the working directory is current.
  auto mapped = make_fs("C=" + root_ + ";d=" + at("bbs") + ";E=" + at("other") + ";F=" + at("bbs"),
                        at("bbs/my work"));
  EXPECT_EQ(mapped->current_drive(), 'D');
  EXPECT_EQ(mapped->current_directory('D'), Components(std::vector<std::string>{"my work"}));
  EXPECT_EQ(mapped->current_directory('C'), root);
  EXPECT_EQ(mapped->current_directory('E'), root);
  EXPECT_EQ(mapped->current_directory('F'), root);
  EXPECT_EQ(mapped->current_directory('G'), none);
  EXPECT_EQ(mapped->current_directory(0), none);

  // A working directory outside every mapped folder: the host's own tree.
  auto outside = make_fs("C=" + at("other"), at("bbs/my work"));
  EXPECT_EQ(outside->current_drive(), 0);
  EXPECT_EQ(outside->current_directory(0), Components(split_path(at("bbs/my work"))));
  EXPECT_EQ(outside->current_directory('C'), root);
}

TEST_F(HostFileSystemTest, FindsEntriesByTheMatchingRule) {
  make_folder("area");
  for (const char* name : {"dsz.log", "Mixed.Txt", "readme.markdown", "lastcall.1", "LASTCALL.1",
                           "abc.txt", "Abc.txt", "ABC.txt", "zebrastr.1", "ZEBRASTR1", "mail"}) {
    make_file(std::string("area/") + name, name);
  }
  make_folder("area/Mail");
  make_folder("area/transfer_logs");
  make_file("area/transfer_logs/dsz.log", "");
  auto fs = make_fs("C=" + root_, root_);

  struct Case {
    const char* name;
    const char* host;  // below the test folder; nullptr: a folder on the way is missing
  };
  const Case cases[] = {
      {"\\AREA\\DSZ.LOG", "area/dsz.log"},
      {"area\\mixed.txt", "area/Mixed.Txt"},
      {"\\AREA\\README.MARKDOWN", "area/readme.markdown"},  // by its 8.3 form
      {"\\AREA\\LASTCALL.1", "area/LASTCALL.1"},            // the exact spelling first
      {"\\AREA\\ABC.TXT", "area/ABC.txt"},                  // then byte order
      {"\\AREA\\ZEBRASTR.1", "area/zebrastr.1"},            // letter case before 8.3 form
      {"\\AREA\\ZEBRASTR1", "area/zebrastr.1"},             // the same name
      {"\\AREA\\MAIL\\X", "area/Mail/X"},                   // a folder, not the file
      {"\\AREA\\TRANSFER_LOGS\\DSZ.LOG", "area/transfer_logs/dsz.log"},
      {"\\AREA\\newfile.txt", "area/NEWFILE.TXT"},  // missing: its normalised name
      {"\\AREA\\NOSUCH\\X", nullptr},
      {"\\AREA\\DSZ.LOG\\X", nullptr},  // a file in place of a folder
      {"\\NOSUCH.DIR\\X", nullptr},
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

TEST_F(HostFileSystemTest, ReadsAndWritesAtExplicitOffsets) {
  make_folder("data");
  make_file("data/lastcall.1", "old");
  auto fs = make_fs("", at("data"));
  const DosName existing = dos_name("LASTCALL.1", *fs);
  const DosName fresh = dos_name("history.his", *fs);

  // Creating what exists under another spelling makes nothing new.
  EXPECT_EQ(fs->create(existing), HostError::kNone);
  ASSERT_EQ(fs->create(fresh), HostError::kNone);
  EXPECT_EQ(entries_of("data"), (std::vector<std::string>{"HISTORY.HIS", "lastcall.1"}));
  EXPECT_EQ(contents_of("data/lastcall.1"), "old");

  FileHandle handle = -1;
  ASSERT_EQ(fs->open(fresh, FileSystem::Access::kReadWrite, &handle), HostError::kNone);
  std::size_t done = 0;
  EXPECT_EQ(fs->write(handle, 0, "abc", 3, &done), HostError::kNone);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(fs->write(handle, 10, "xyz", 3, &done), HostError::kNone);
  std::uint64_t length = 0;
  EXPECT_EQ(fs->length(handle, &length), HostError::kNone);
  EXPECT_EQ(length, 13u);
  char buffer[20] = {};
  EXPECT_EQ(fs->read(handle, 1, buffer, sizeof buffer, &done), HostError::kNone);
  EXPECT_EQ(std::string(buffer, done), std::string("bc\0\0\0\0\0\0\0xyz", 12));
  EXPECT_EQ(fs->read(handle, 13, buffer, sizeof buffer, &done), HostError::kNone);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(fs->truncate(handle, 5), HostError::kNone);
  EXPECT_EQ(fs->sync(handle), HostError::kNone);
  EXPECT_EQ(fs->close(handle), HostError::kNone);
  EXPECT_EQ(fs->close(handle), HostError::kIoError);  // no longer ours
  EXPECT_EQ(contents_of("data/HISTORY.HIS"), std::string("abc\0\0", 5));
}

TEST_F(HostFileSystemTest, TellsRefusalsApart) {
  make_folder("data");
  make_folder("data/outbound.his");
  make_file("data/readonly.dat", "keep");
  ::chmod(at("data/readonly.dat").c_str(), 0444);
  make_file("data/plain.dat", "");
  auto fs = make_fs("", at("data"));

  struct Case {
    const char* name;
    FileSystem::Access access;
    HostError open;
    HostError create;
  };
  using A = FileSystem::Access;
  using E = HostError;
  const Case cases[] = {
      {"PLAIN.DAT", A::kReadWrite, E::kNone, E::kNone},
      {"MISSING.DAT", A::kRead, E::kFileNotFound, E::kNone},
      {"NOSUCH\\X.DAT", A::kRead, E::kPathNotFound, E::kPathNotFound},
      {"PLAIN.DAT\\X.DAT", A::kRead, E::kPathNotFound, E::kPathNotFound},
      {"OUTBOUND.HIS", A::kRead, E::kAccessDenied, E::kNone},
      {"OUTBOUND.HIS", A::kReadWrite, E::kAccessDenied, E::kNone},
      {"READONLY.DAT", A::kRead, E::kNone, E::kNone},
      {"READONLY.DAT", A::kReadWrite, E::kAccessDenied, E::kNone},
  };
  for (const Case& c : cases) {
    const DosName name = dos_name(c.name, *fs);
    FileHandle handle = -1;
    const HostError opened = fs->open(name, c.access, &handle);
    EXPECT_EQ(host_error_name(opened), host_error_name(c.open)) << c.name;
    if (opened == HostError::kNone) {
      EXPECT_EQ(fs->close(handle), HostError::kNone);
    }
    EXPECT_EQ(host_error_name(fs->create(name)), host_error_name(c.create)) << c.name;
  }
  // Missing folders are never made.
  EXPECT_FALSE(std::filesystem::exists(at("data/NOSUCH")));
  EXPECT_FALSE(std::filesystem::exists(at("data/nosuch")));
}

TEST_F(HostFileSystemTest, OpensOnlyRegularFilesAndNeverWaitsOnOthers) {
  make_folder("data");
  make_file("data/real.dat", "real");
  ASSERT_EQ(::mkfifo(at("data/fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink(at("data/real.dat").c_str(), at("data/link.dat").c_str()), 0);
  ASSERT_EQ(::symlink(at("data/fifo").c_str(), at("data/tofifo").c_str()), 0);
  auto fs = make_fs("C=" + at("data") + ";D=/dev", at("data"));
  struct Case {
    const char* name;
    HostError result;
  };
  const Case cases[] = {
      {"REAL.DAT", HostError::kNone},         {"LINK.DAT", HostError::kNone},
      {"FIFO", HostError::kAccessDenied},     {"TOFIFO", HostError::kAccessDenied},
      {"D:\\ZERO", HostError::kAccessDenied}, {"D:\\FULL", HostError::kAccessDenied},
      {"D:\\NULL", HostError::kAccessDenied},
  };
  for (const Case& c : cases) {
    for (FileSystem::Access access : {FileSystem::Access::kRead, FileSystem::Access::kReadWrite}) {
      SCOPED_TRACE(std::string(c.name) +
                   (access == FileSystem::Access::kRead ? ", reading" : ", reading and writing"));
      FileHandle handle = -1;
      EXPECT_EQ(host_error_name(fs->open(dos_name(c.name, *fs), access, &handle)),
                host_error_name(c.result));
      if (c.result == HostError::kNone) {
        EXPECT_EQ(fs->close(handle), HostError::kNone);
      }
    }
  }
  EXPECT_EQ(contents_of("data/real.dat"), "real");
}

TEST_F(HostFileSystemTest, ReservesRoomWithoutGrowingTheFile) {
  make_file("grow.dat", "abc");
  auto fs = make_fs("", root_);
  FileHandle handle = -1;
  ASSERT_EQ(fs->open(dos_name("GROW.DAT", *fs), FileSystem::Access::kReadWrite, &handle),
            HostError::kNone);
  EXPECT_EQ(fs->reserve(handle, 3, 5000), HostError::kNone);
  EXPECT_EQ(fs->reserve(handle, 0, 0), HostError::kNone);
  std::uint64_t length = 0;
  EXPECT_EQ(fs->length(handle, &length), HostError::kNone);
  EXPECT_EQ(length, 3U) << "the length that places the next record stays";
  EXPECT_EQ(fs->close(handle), HostError::kNone);

  if (!mount_small_disk("small", "size=16k")) {
    GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  }
  make_file("small/history.his", std::string(4000, 'h'));
  auto small = make_fs("", at("small"));
  ASSERT_EQ(small->open(dos_name("HISTORY.HIS", *small), FileSystem::Access::kReadWrite, &handle),
            HostError::kNone);
  EXPECT_EQ(host_error_name(small->reserve(handle, 4000, 64 * 1024)),
            host_error_name(HostError::kNoSpace));
  EXPECT_EQ(small->reserve(handle, 4000, 102), HostError::kNone);
  EXPECT_EQ(small->length(handle, &length), HostError::kNone);
  EXPECT_EQ(length, 4000U);
  EXPECT_EQ(small->close(handle), HostError::kNone);
}

TEST_F(HostFileSystemTest, ReadsTheLockWaitSetting) {
  using std::chrono::milliseconds;
  struct Case {
    const char* setting;
    std::optional<milliseconds> wait;
  };
  const Case cases[] = {
      {"", kDefaultLockWait},
      {"0", milliseconds(0)},
      {"5", milliseconds(5000)},
      {"120", milliseconds(120000)},
      {"0.25", milliseconds(250)},
      {"1.0005", milliseconds(1000)},
      {"86400", milliseconds(86400000)},
      {"86400.001", std::nullopt},
      {"86401", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5s", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"1e3", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.setting + "\"");
    std::string problem;
    const std::optional<milliseconds> wait = HostFileSystem::lock_wait_of(c.setting, &problem);
    EXPECT_EQ(wait.has_value(), c.wait.has_value());
    if (wait && c.wait) {
      EXPECT_EQ(wait->count(), c.wait->count());
    }
    EXPECT_EQ(problem.empty(), c.wait.has_value()) << problem;
    if (!c.wait) {
      EXPECT_EQ(problem.rfind("TELVIX_LOCK_WAIT: ", 0), 0U) << problem;
    }
  }
}

}  // namespace
}  // namespace telvix
