#include "platform/host_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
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
  // Written to /dev/full, the disk takes nothing and says so by the count.
  auto dev = make_fs("C=" + root_ + ";D=/dev", root_);
  FileHandle full = -1;
  ASSERT_EQ(dev->open(dos_name("D:\\FULL", *dev), FileSystem::Access::kReadWrite, &full),
            HostError::kNone);
  std::size_t written = 99;
  EXPECT_EQ(dev->write(full, 0, "abc", 3, &written), HostError::kNone);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(dev->close(full), HostError::kNone);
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
