#include "platform/host_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host_errno_table.h"
#include "testing/dos_name.h"
#include "testing/host_folder_fixture.h"
#include "testing/in_child_process.h"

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
  std::filesystem::create_symlink("loop.dat", at("data/loop.dat"));
  auto fs = make_fs("", at("data"));
  // Root's opens pass the permission bits; the host then finds the file
  // read-only by its mode.
  const bool root = ::geteuid() == 0;

  struct Case {
    const char* name;
    FileSystem::Access access;
    HostError open;  // with the errno and the detail the open tells
    HostError create;
  };
  using A = FileSystem::Access;
  using E = HostError;
  using D = HostDetail;
  const Case cases[] = {
      {"PLAIN.DAT", A::kReadWrite, E::kNone, E::kNone},
      {"MISSING.DAT", A::kRead, E::kFileNotFound, E::kNone},
      {"NOSUCH\\X.DAT", A::kRead, E::kPathNotFound, E::kPathNotFound},
      {"PLAIN.DAT\\X.DAT", A::kRead, E::kPathNotFound, E::kPathNotFound},
      {"DANGLING\\X.DAT", A::kRead, E::kPathNotFound, E::kPathNotFound},  // a link to nothing
      {"DANGLING", A::kRead, E(E::kFileNotFound, ENOENT, D::kDanglingLink), E::kNone},
      {"LOOP.DAT", A::kRead, E(E::kPathNotFound, ELOOP, D::kLinkLoop), E::kNone},
      {"OUTBOUND.HIS", A::kRead, E(E::kAccessDenied, 0, D::kFolder), E::kNone},
      {"OUTBOUND.HIS", A::kReadWrite, E(E::kAccessDenied, EISDIR, D::kFolder), E::kNone},
      {"READONLY.DAT", A::kRead, E::kNone, E::kNone},
      {"READONLY.DAT", A::kReadWrite,
       root ? E(E::kAccessDenied, 0, D::kReadOnlyFile)
            : E(E::kAccessDenied, EACCES, D::kNoPermission),
       E::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DosName name = dos_name(c.name, *fs);
    FileHandle handle = -1;
    const HostError opened = fs->open(name, c.access, &handle);
    EXPECT_EQ(host_error_name(opened), host_error_name(c.open));
    EXPECT_EQ(opened.errno_value, c.open.errno_value);
    EXPECT_EQ(host_detail_name(opened.detail), host_detail_name(c.open.detail));
    if (opened == HostError::kNone) {
      EXPECT_EQ(fs->close(handle), HostError::kNone);
    }
    EXPECT_EQ(host_error_name(fs->create(name)), host_error_name(c.create));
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

// What each errno tells of the call that met it: the kind, and beside it the
// errno itself and the detail.
TEST(HostErrnoTableTest, EachErrnoTellsItsKindAndWhatItMeans) {
  struct Case {
    HostCall call;
    int number;
    HostError::Kind kind;
    HostDetail detail;
  };
  using C = HostCall;
  using E = HostError;
  using D = HostDetail;
  const Case cases[] = {
      {C::kOpen, ELOOP, E::kPathNotFound, D::kLinkLoop},
      {C::kCreate, ELOOP, E::kPathNotFound, D::kLinkLoop},
      {C::kOpen, ENOTDIR, E::kPathNotFound, D::kNotAFolder},
      {C::kOpen, ENAMETOOLONG, E::kPathNotFound, D::kNameTooLong},
      {C::kOpen, EACCES, E::kAccessDenied, D::kNoPermission},
      {C::kListFolder, EACCES, E::kAccessDenied, D::kUnlistableFolder},
      {C::kListFolder, ENOENT, E::kPathNotFound, D::kNone},
      {C::kLock, EACCES, E::kLockViolation, D::kLockHeld},
      {C::kLock, EAGAIN, E::kLockViolation, D::kLockHeld},
      {C::kOpen, EAGAIN, E::kLockViolation, D::kLeaseHeld},
      {C::kOpen, EISDIR, E::kAccessDenied, D::kFolder},
      {C::kCreate, EROFS, E::kAccessDenied, D::kReadOnlyDisk},
      {C::kOpen, ETXTBSY, E::kAccessDenied, D::kBusy},
      {C::kOpen, ENXIO, E::kAccessDenied, D::kNotRegularFile},
      {C::kWrite, EIO, E::kIoError, D::kDeviceError},
      {C::kSync, EIO, E::kIoError, D::kDeviceError},
      {C::kCloseCreated, EIO, E::kIoError, D::kDeviceError},
      {C::kWrite, ENOSPC, E::kNoSpace, D::kDiskFull},
      {C::kSync, EDQUOT, E::kNoSpace, D::kQuotaFull},
      {C::kWrite, EFBIG, E::kNoSpace, D::kFileTooLarge},
      {C::kRead, EBADF, E::kAccessDenied, D::kNone},
      {C::kWrite, 9999, E::kIoError, D::kNone},
      // What means success there carries nothing.
      {C::kCreate, EEXIST, E::kNone, D::kNone},
      {C::kSync, EROFS, E::kNone, D::kNone},
      {C::kReserve, EOPNOTSUPP, E::kNone, D::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("call " + std::to_string(static_cast<int>(c.call)) + ", errno " +
                 std::to_string(c.number));
    const HostError error = host_error(c.call, c.number);
    EXPECT_EQ(host_error_name(error), host_error_name(c.kind));
    EXPECT_EQ(error.errno_value, c.kind == E::kNone ? 0 : c.number);
    EXPECT_EQ(host_detail_name(error.detail), host_detail_name(c.detail));
  }
}

// The questions that change nothing: whether a lock would be granted now, and
// whether a file could be made.
TEST_F(HostFileSystemTest, AsksForALockOnceWithoutTakingIt) {
  make_file("LASTCALL.1", std::string(224, 'r'));
  auto fs = make_fs("", root_);
  fs->set_lock_wait(std::chrono::milliseconds(0));
  FileHandle handle = -1;
  ASSERT_EQ(fs->open(dos_name("LASTCALL.1", *fs), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  EXPECT_EQ(fs->probe_lock(handle, 0, 224), HostError::kNone);

  // Another open of the file, as another program's: its read lock on the
  // record is in the way of an exclusive lock there, not past it.
  const int peer = ::open(at("LASTCALL.1").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(peer, 0);
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 100;
  ASSERT_EQ(::fcntl(peer, F_OFD_SETLK, &lock), 0);
  const HostError held = fs->probe_lock(handle, 0, 224);
  EXPECT_EQ(host_error_name(held), host_error_name(HostError::kLockViolation));
  EXPECT_EQ(host_detail_name(held.detail), host_detail_name(HostDetail::kLockHeld));
  EXPECT_EQ(fs->probe_lock(handle, 0, 0), HostError::kLockViolation);
  EXPECT_EQ(fs->probe_lock(handle, 100, 124), HostError::kNone);

  // The probe took no lock: the peer may now lock all it likes.
  lock.l_type = F_WRLCK;
  lock.l_len = 0;
  EXPECT_EQ(::fcntl(peer, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
  EXPECT_EQ(fs->probe_lock(handle, 200, 24), HostError::kLockViolation);
  ::close(peer);
  EXPECT_EQ(fs->probe_lock(handle, 0, 0), HostError::kNone);
  EXPECT_EQ(fs->close(handle), HostError::kNone);
  EXPECT_EQ(host_detail_name(fs->probe_lock(handle, 0, 0).detail),
            host_detail_name(HostDetail::kUnknownHandle));
}

TEST_F(HostFileSystemTest, AsksWhetherAFileCouldBeMadeWithoutMakingIt) {
  make_folder("mail");
  make_file("mail/fd.log", "kept");
  make_folder("shut");
  auto fs = make_fs("", at("mail"));
  EXPECT_EQ(fs->probe_create(dos_name("NEW.LOG", *fs)), HostError::kNone);
  EXPECT_EQ(fs->probe_create(dos_name("FD.LOG", *fs)), HostError::kNone) << "there already";
  EXPECT_EQ(fs->probe_create(dos_name("NOSUCH\\NEW.LOG", *fs)), HostError::kPathNotFound);
  EXPECT_EQ(entries_of("mail"), (std::vector<std::string>{"fd.log"}));

  // A folder this user may not write into: root writes anywhere, so another
  // user asks, in a child that has given up root's ids.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to take another user's ids";
  ::chmod(root_.c_str(), 0755);
  ::chmod(at("shut").c_str(), 0555);
  const std::string shut = at("shut");
  EXPECT_EQ(in_child_process([&]() -> std::string {
              if (!become_another_user()) {
                return "the ids cannot be given up";
              }
              auto other = HostFileSystem::create("", shut, nullptr);
              const DosName name = dos_name("FD.LOG", *other);
              const HostError asked = other->probe_create(name);
              const HostError made = other->create(name);
              return std::string(host_error_name(asked)) + " " + std::to_string(asked.errno_value) +
                     " " + host_detail_name(asked.detail) + "; create: " + host_error_name(made);
            }),
            "access denied 13 no permission; create: access denied");
}

// A folder that cannot be listed, met where the name matching must list it
// to find a name's spelling: as another user than root, who lists any.
TEST_F(HostFileSystemTest, TellsAFolderThatCannotBeListed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to take another user's ids";
  make_folder("mail");
  make_file("mail/fd.log", "kept");
  make_file("mail/LASTCALL.1", "kept");
  ::chmod(root_.c_str(), 0755);
  ::chmod(at("mail").c_str(), 0311);
  const std::string mail = at("mail");
  EXPECT_EQ(in_child_process([&]() -> std::string {
              if (!become_another_user()) {
                return "the ids cannot be given up";
              }
              auto fs = HostFileSystem::create("", mail, nullptr);
              std::string told;
              for (const char* name : {"LASTCALL.1", "FD.LOG"}) {
                FileHandle handle = -1;
                const HostError opened =
                    fs->open(dos_name(name, *fs), FileSystem::Access::kRead, &handle);
                told += std::string(name) + ": " + host_error_name(opened) + " " +
                        std::to_string(opened.errno_value) + " " + host_detail_name(opened.detail) +
                        "; ";
              }
              return told;
            }),
            "LASTCALL.1: no error 0 nothing more; "
            "FD.LOG: access denied 13 a folder that cannot be listed; ");
}

// A full disk: the write takes what fits and tells why it stopped short.
TEST_F(HostFileSystemTest, AShortWriteTellsTheFullDisk) {
  if (!mount_small_disk("small", "size=16k")) {
    GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  }
  auto fs = make_fs("", at("small"));
  const DosName name = dos_name("FD.LOG", *fs);
  ASSERT_EQ(fs->create(name), HostError::kNone);
  FileHandle handle = -1;
  ASSERT_EQ(fs->open(name, FileSystem::Access::kReadWrite, &handle), HostError::kNone);
  const std::string bytes(64 * 1024, 'x');
  std::size_t written = 0;
  const HostError error = fs->write(handle, 0, bytes.data(), bytes.size(), &written);
  EXPECT_EQ(error, HostError::kNone) << "a full disk takes what it can";
  EXPECT_LT(written, bytes.size());
  EXPECT_EQ(error.errno_value, ENOSPC);
  EXPECT_EQ(host_detail_name(error.detail), host_detail_name(HostDetail::kDiskFull));
  EXPECT_EQ(fs->close(handle), HostError::kNone);
}

// Where a DOS name lies, as the sysop knows it: by the host path as spelled on
// disk, relative to the working folder when inside it.
TEST_F(HostFileSystemTest, LocatesANameAsTheSysopKnowsIt) {
  make_folder("bbs");
  make_folder("bbs/logs");
  make_file("bbs/dsz.log", "");
  make_file("bbs/logs/Fd.Log", "");
  make_folder("other");
  struct Case {
    const char* setting;  // TELVIX_DRIVES, with {} for the test folder
    const char* name;
    const char* path;   // below the test folder, "" for none
    const char* shown;  // {} for the test folder
    bool exists;
    bool folder_found;
  };
  const Case cases[] = {
      {"", "DSZ.LOG", "bbs/dsz.log", "dsz.log", true, true},
      {"", "LOGS\\FD.LOG", "bbs/logs/Fd.Log", "logs/Fd.Log", true, true},
      {"", "LOGS\\NEW.LOG", "bbs/logs/NEW.LOG", "logs/NEW.LOG", false, true},
      {"", "NOSUCH\\NEW.LOG", "bbs/NOSUCH/NEW.LOG", "NOSUCH/NEW.LOG", false, false},
      {"C={}", "C:\\BBS\\DSZ.LOG", "bbs/dsz.log", "dsz.log", true, true},
      {"C={}", "C:\\OTHER", "other", "{}/other", true, true},
  };
  const auto filled = [&](std::string text) {
    for (std::size_t at_brace = text.find("{}"); at_brace != std::string::npos;
         at_brace = text.find("{}")) {
      text.replace(at_brace, 2, root_);
    }
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.name);
    auto fs = make_fs(filled(c.setting), at("bbs"));
    EXPECT_EQ(fs->maps_drives(), *c.setting != '\0');
    const std::optional<HostLocation> found = fs->locate(dos_name(c.name, *fs));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, at(c.path));
    EXPECT_EQ(found->shown, filled(c.shown));
    EXPECT_EQ(found->exists, c.exists);
    EXPECT_EQ(found->folder_found, c.folder_found);
  }
  // Outside the working folder: the whole path.
  auto fs = make_fs("", at("bbs"));
  std::string outside;
  for (const std::string& component : split_path(at("other"))) outside += "\\" + component;
  const std::optional<HostLocation> other = fs->locate(dos_name(outside + "\\X.DAT", *fs));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->path, at("other/X.DAT"));
  EXPECT_EQ(other->shown, at("other/X.DAT"));
  DosName null_device = dos_name("NUL", *fs);
  null_device.null_device = true;
  EXPECT_FALSE(fs->locate(null_device).has_value());
}

}  // namespace
}  // namespace telvix
