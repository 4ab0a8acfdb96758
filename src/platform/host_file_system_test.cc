#include "platform/host_file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/dos_name.h"
#include "testing/host_folder_fixture.h"

namespace telvix {
namespace {

using HostFileSystemTest = HostFolderFixture;

std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> components;
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '/');) {
    if (!part.empty()) components.push_back(part);
  }
  return components;
}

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

}  // namespace
}  // namespace telvix
