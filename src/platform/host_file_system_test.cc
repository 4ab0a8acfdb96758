#include "platform/host_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "dos/letter_case.h"
#include "dos/name_component.h"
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

TEST_F(HostFileSystemTest, InsideDriveFoldersOnlyTheSameNameButForCaseIsTheEntry) {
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

TEST_F(HostFileSystemTest, RefusesNameClashesInsideDriveFolders) {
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
  std::filesystem::create_symlink(at("data/nowhere"), at("data/dangling"));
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
      {"DANGLING\\X.DAT", A::kRead, E::kPathNotFound, E::kPathNotFound},  // a link to nothing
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

// A mapping that bytes were lost from may go on; any other SIGBUS ends the
// process as before (under a sanitizer, with its report and status 1).
bool ended_by_bus_error(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
         (WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

TEST_F(HostFileSystemTest, MapsAFilePrivatelyAndOutlivesItsBeingCutShort) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::string bytes(3 * page + 100, ' ');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + i % 26);
  make_file("log.txt", bytes);
  auto fs = make_fs("", root_);
  FileHandle handle = -1;
  ASSERT_EQ(fs->open(dos_name("LOG.TXT", *fs), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  std::unique_ptr<FileMapping> mapping = fs->map(handle, bytes.size());
  ASSERT_NE(mapping, nullptr);
  ASSERT_EQ(mapping->size(), bytes.size());
  EXPECT_EQ(std::string(mapping->data(), mapping->size()), bytes);
  EXPECT_EQ(fs->map(handle, bytes.size()), nullptr) << "one guarded mapping at a time";
  // Private: a change stays in this copy.
  mapping->data()[0] = '!';
  EXPECT_EQ(contents_of("log.txt"), bytes);
  EXPECT_FALSE(mapping->lost_bytes());
  // Bytes no longer needed may leave memory; read again, they are the file's.
  mapping->drop(1, 2 * page);
  EXPECT_EQ(std::string(mapping->data() + 1, mapping->size() - 1), bytes.substr(1));
  EXPECT_EQ(mapping->data()[0], '!') << "a page only partly dropped stays";

  // Cut short below the mapping, the file no longer has its last pages: they
  // read as zeros instead of ending the process, and the mapping says so.
  ASSERT_EQ(::truncate(at("log.txt").c_str(), static_cast<off_t>(page + 10)), 0);
  const volatile char* const data = mapping->data();
  EXPECT_EQ(data[page + 5], bytes[page + 5]);
  EXPECT_EQ(data[2 * page + 7], '\0');
  EXPECT_EQ(data[3 * page + 99], '\0');
  EXPECT_TRUE(mapping->lost_bytes());
  EXPECT_EQ(data[0], '!');
  mapping.reset();

  // Released, the guard is free for the next mapping.
  mapping = fs->map(handle, page + 10);
  ASSERT_NE(mapping, nullptr);
  EXPECT_FALSE(mapping->lost_bytes());
  mapping.reset();
  EXPECT_EQ(fs->close(handle), HostError::kNone);
  EXPECT_EQ(fs->map(handle, 10), nullptr) << "not an open file of this file system";
}

TEST_F(HostFileSystemTest, ABusErrorThatIsNotTheMappingsEndsTheProcess) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  make_file("log.txt", std::string(2 * page, 'x'));
  make_file("other.txt", std::string(2 * page, 'y'));
  auto fs = make_fs("", root_);
  FileHandle handle = -1;
  ASSERT_EQ(fs->open(dos_name("LOG.TXT", *fs), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  const std::unique_ptr<FileMapping> mapping = fs->map(handle, 2 * page);
  ASSERT_NE(mapping, nullptr);
  const std::string other = at("other.txt");
  // A fault on another mapping of a file cut short.
  EXPECT_EXIT(
      {
        const int fd = ::open(other.c_str(), O_RDONLY);
        void* bytes = ::mmap(nullptr, 2 * page, PROT_READ, MAP_PRIVATE, fd, 0);
        if (bytes == MAP_FAILED || ::ftruncate(::open(other.c_str(), O_WRONLY), 0) != 0) {
          ::_exit(2);
        }
        const char seen = static_cast<const volatile char*>(bytes)[page];
        ::_exit(seen == 'y' ? 0 : 3);
      },
      ended_by_bus_error, "");
  // A SIGBUS that was sent, not a fault.
  EXPECT_EXIT(
      {
        ::raise(SIGBUS);
        ::_exit(0);
      },
      ended_by_bus_error, "");
  EXPECT_EQ(fs->close(handle), HostError::kNone);
}

}  // namespace
}  // namespace telvix
