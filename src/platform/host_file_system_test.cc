#include "platform/host_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_channel.h"
#include "common/file_name.h"
#include "common/run_error.h"

namespace telvix {
namespace {

// The RunError number that `operation` raised, or 0.
template <typename Operation>
std::int16_t error_of(Operation operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.number;
  }
  return 0;
}

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> components;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (!part.empty()) components.push_back(part);
  }
  return components;
}

// Each test works in a fresh folder of its own under /tmp, whose name the
// file-name rule accepts, so that it can also be named from the host root.
class HostFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/tvhXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr) << std::strerror(errno);
    root_ = name;
  }

  void TearDown() override {
    for (const std::string& point : mounts_) ::umount2(point.c_str(), MNT_DETACH);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  void make_folder(const std::string& relative) {
    ASSERT_EQ(::mkdir(at(relative).c_str(), 0755), 0) << relative << ": " << std::strerror(errno);
  }

  void make_file(const std::string& relative, const std::string& contents) {
    std::ofstream out(at(relative), std::ios::binary);
    out << contents;
    ASSERT_TRUE(out.good()) << relative;
  }

  std::string contents_of(const std::string& relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The names in a folder, sorted.
  std::vector<std::string> entries_of(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(at(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<HostFileSystem> make_fs(const std::string& setting, const std::string& cwd) {
    std::string problem;
    std::unique_ptr<HostFileSystem> fs = HostFileSystem::create(setting, cwd, &problem);
    EXPECT_NE(fs, nullptr) << "setting \"" << setting << "\": " << problem;
    return fs;
  }

  // Mounts a small tmpfs at `relative`; false (the test is then skipped) where
  // mounting is not allowed.
  bool mount_small_disk(const std::string& relative, const std::string& options) {
    make_folder(relative);
    if (::mount("tmpfs", at(relative).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(at(relative));
    return true;
  }

  std::string root_;
  std::vector<std::string> mounts_;
};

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
    const std::optional<std::string> got = fs->host_path(normalise_file_name(c.name, *fs));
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
  const DosName existing = normalise_file_name("LASTCALL.1", *fs);
  const DosName fresh = normalise_file_name("history.his", *fs);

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
    const DosName name = normalise_file_name(c.name, *fs);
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
  // Written to /dev/full, the disk takes nothing and says so by the count.
  auto dev = make_fs("C=" + root_ + ";D=/dev", root_);
  FileHandle full = -1;
  ASSERT_EQ(dev->open(normalise_file_name("D:\\FULL", *dev), FileSystem::Access::kReadWrite, &full),
            HostError::kNone);
  std::size_t written = 99;
  EXPECT_EQ(dev->write(full, 0, "abc", 3, &written), HostError::kNone);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(dev->close(full), HostError::kNone);
}

TEST_F(HostFileSystemTest, WorksFromLongLowerCaseWorkingDirectoryWithBlanks) {
  const std::string home = "my mail folder with blanks";
  make_folder(home);
  make_folder(home + "/logs");
  make_file(home + "/telvix.dat", "FIRST\r\nSECOND\r\n");
  make_file("sibling.txt", "UP\r\n");
  auto fs = make_fs("", at(home));
  FileChannel channel(*fs);

  TextFile& table = open_input(channel, "TELVIX.DAT");
  EXPECT_EQ(read_line(table), "FIRST");
  close_file(table);
  TextFile& up = open_input(channel, "..\\SIBLING.TXT");
  EXPECT_EQ(read_line(up), "UP");
  close_file(up);
  // A host absolute path serves as a name from the root.
  TextFile& absolute = open_input(channel, at(home + "/telvix.dat"));
  EXPECT_EQ(read_line(absolute), "FIRST");
  close_file(absolute);

  TextFile& log = open_append(channel, "logs\\fd.log");
  write_line(log, "CALL");
  close_file(log);
  EXPECT_EQ(entries_of(home + "/logs"), std::vector<std::string>{"FD.LOG"});
  EXPECT_EQ(contents_of(home + "/logs/FD.LOG"), "CALL\r\n");

  RecordFile& record = open_record_file(channel, "verylongname", 4);
  write_record(record, 1, "ABCD");
  close_record_file(record);
  EXPECT_EQ(contents_of(home + "/VERYLONG.NAM"), "ABCD");
}

TEST_F(HostFileSystemTest, MapsDrivesToFolders) {
  make_folder("c");
  make_folder("d");
  make_folder("d/Logs");
  make_file("c/telvix.dat", "TABLE\r\n");
  auto fs = make_fs("C=" + at("c") + ";D=" + at("d"), at("c"));
  FileChannel channel(*fs);

  TextFile& table = open_input(channel, "TELVIX.DAT");
  EXPECT_EQ(read_line(table), "TABLE");
  close_file(table);
  TextFile& log = open_append(channel, "D:\\LOGS\\FD.LOG");
  write_line(log, "LINE");
  close_file(log);
  EXPECT_EQ(contents_of("d/Logs/FD.LOG"), "LINE\r\n");
  // Root-relative names stay on their drive.
  TextFile& same = open_input(channel, "\\TELVIX.DAT");
  EXPECT_EQ(read_line(same), "TABLE");
  close_file(same);

  EXPECT_EQ(error_of([&] { open_input(channel, "Q:\\X"); }), error::kDeviceUnavailable);
  EXPECT_EQ(error_of([&] { open_input(channel, "Q:X"); }), error::kDeviceUnavailable);
  EXPECT_EQ(error_of([&] { open_record_file(channel, "E:\\LASTCALL.1", 224); }),
            error::kDeviceUnavailable);
}

TEST_F(HostFileSystemTest, NullDeviceReadsEmptyAndTakesWrites) {
  make_folder("logs");
  auto fs = make_fs("", root_);
  FileChannel channel(*fs);

  TextFile& input = open_input(channel, "NUL");
  EXPECT_TRUE(at_end(input));
  close_file(input);
  TextFile& log = open_append(channel, "LOGS\\nul.txt");
  write_line(log, std::string(2000, 'x'));
  close_file(log);
  RecordFile& record = open_record_file(channel, "NUL", 8);
  write_record(record, 1, "ABCDEFGH");
  Text area(8, 'z');
  read_record(record, 1, area);
  EXPECT_EQ(area, std::string(8, '\0'));
  close_record_file(record);
  EXPECT_TRUE(entries_of("logs").empty());
  EXPECT_FALSE(std::filesystem::exists(at("NUL")));
}

TEST_F(HostFileSystemTest, ReportsHostFaultsAsRunErrors) {
  make_folder("data");
  make_folder("data/outbound.his");
  make_file("data/lastcall.1", "RECORD");
  ::chmod(at("data/lastcall.1").c_str(), 0444);
  auto fs = make_fs("", at("data"));
  FileChannel channel(*fs);

  struct Case {
    const char* what;
    std::function<void()> operation;
    std::int16_t error;
  };
  const Case cases[] = {
      {"missing file read", [&] { open_input(channel, "MISSING.TXT"); }, error::kFileNotFound},
      {"missing folder read", [&] { open_input(channel, "NOSUCH\\X.TXT"); }, error::kPathNotFound},
      {"missing folder record", [&] { open_record_file(channel, "NOSUCH\\X", 102); },
       error::kPathNotFound},
      {"missing folder append", [&] { open_append(channel, "NOSUCH\\X.LOG"); },
       error::kPathNotFound},
      {"folder read", [&] { open_input(channel, "OUTBOUND.HIS"); }, error::kPathFileAccessError},
      {"folder record", [&] { open_record_file(channel, "OUTBOUND.HIS", 102); },
       error::kPathFileAccessError},
      {"folder append", [&] { open_append(channel, "OUTBOUND.HIS"); }, error::kPathFileAccessError},
      {"read-only record", [&] { open_record_file(channel, "LASTCALL.1", 224); },
       error::kPathFileAccessError},
      {"read-only append", [&] { open_append(channel, "LASTCALL.1"); },
       error::kPathFileAccessError},
      {"read-only read", [&] { close_file(open_input(channel, "LASTCALL.1")); }, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.operation), c.error) << c.what;
  channel.close_all();
  EXPECT_EQ(contents_of("data/lastcall.1"), "RECORD");
  EXPECT_EQ(entries_of("data"), (std::vector<std::string>{"lastcall.1", "outbound.his"}));
}

TEST_F(HostFileSystemTest, DevFullFillsTheDisk) {
  auto fs = make_fs("C=" + root_ + ";D=/dev", root_);
  FileChannel channel(*fs);
  EXPECT_EQ(error_of([&] {
              TextFile& log = open_append(channel, "D:\\FULL");
              write_line(log, "A LINE");
              close_file(log);
            }),
            error::kDiskFull);
  channel.close_all();
  EXPECT_EQ(error_of([&] {
              RecordFile& record = open_record_file(channel, "D:\\FULL", 224);
              write_record(record, 1, Text(224, 'R'));
            }),
            error::kDiskFull);
}

TEST_F(HostFileSystemTest, SmallDiskRunsOutOfSpaceAndEntries) {
  if (!mount_small_disk("small", "size=64k") || !mount_small_disk("few", "size=64k,nr_inodes=2")) {
    GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  }
  auto fs = make_fs("", root_);
  FileChannel channel(*fs);
  EXPECT_EQ(error_of([&] {
              TextFile& log = open_append(channel, "SMALL\\BIG.LOG");
              for (int i = 0; i < 200; ++i) write_line(log, std::string(600, 'x'));
              close_file(log);
            }),
            error::kDiskFull);
  channel.close_all();
  // The root takes one inode, the first file the other; a second file finds
  // no room for its entry.
  EXPECT_EQ(error_of([&] { close_file(open_append(channel, "FEW\\FIRST.LOG")); }), 0);
  EXPECT_EQ(error_of([&] { open_append(channel, "FEW\\SECOND.LOG"); }), error::kTooManyFiles);
  EXPECT_EQ(error_of([&] { open_record_file(channel, "FEW\\LASTCALL.1", 224); }),
            error::kTooManyFiles);
  EXPECT_EQ(entries_of("few"), std::vector<std::string>{"FIRST.LOG"});
}

// Another process holds a byte-range lock on a file until the test lets go.
class LockHolder {
 public:
  LockHolder(const std::string& path, short type) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = type;
      lock.l_whence = SEEK_SET;
      const char answer = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'L' : 'E';
      if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char answer = 0;
    locked_ = ::read(ready[0], &answer, 1) == 1 && answer == 'L';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (release_ >= 0) ::close(release_);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST_F(HostFileSystemTest, LockHeldByAnotherProcessIsAViolation) {
  make_file("lastcall.1", "RECORD");
  auto fs = make_fs("", root_);
  FileChannel channel(*fs);
  {
    LockHolder holder(at("lastcall.1"), F_WRLCK);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(error_of([&] { open_input(channel, "LASTCALL.1"); }), error::kPermissionDenied);
    EXPECT_EQ(error_of([&] { open_record_file(channel, "LASTCALL.1", 224); }),
              error::kPermissionDenied);
    EXPECT_EQ(error_of([&] { open_append(channel, "LASTCALL.1"); }), error::kPermissionDenied);
  }
  {
    // A read lock leaves reading alone and stops reading and writing.
    LockHolder holder(at("lastcall.1"), F_RDLCK);
    ASSERT_TRUE(holder.locked());
    EXPECT_EQ(error_of([&] { close_file(open_input(channel, "LASTCALL.1")); }), 0);
    EXPECT_EQ(error_of([&] { open_record_file(channel, "LASTCALL.1", 224); }),
              error::kPermissionDenied);
  }
  // Once the lock is gone the file opens.
  EXPECT_EQ(error_of([&] { close_record_file(open_record_file(channel, "LASTCALL.1", 224)); }), 0);
  EXPECT_EQ(contents_of("lastcall.1"), "RECORD");
}

}  // namespace
}  // namespace telvix
