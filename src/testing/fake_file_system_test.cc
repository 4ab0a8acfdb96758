#include "testing/fake_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace telvix {
namespace {

using namespace std::string_literals;

class FakeFileSystemTest : public ::testing::Test {
 protected:
  static DosName name_of(char drive, std::vector<std::string> components) {
    DosName name;
    name.drive = drive;
    name.components = std::move(components);
    return name;
  }
  FakeFileSystem disk;
};

TEST_F(FakeFileSystemTest, OpenAnswersAsADiskDoes) {
  disk.add_file("C:\\MAIL\\FD.LOG", "log");
  disk.add_file("C:\\MAIL\\RO.DAT", "ro");
  disk.set_read_only("C:\\MAIL\\RO.DAT", true);
  disk.add_file("C:\\MAIL\\HELD.DAT", "held");
  disk.set_locked("c:\\mail\\held.dat", true);
  disk.add_file("D:\\X.DAT", "on D");
  struct Case {
    const char* label;
    DosName name;
    FileSystem::Access access;
    HostError result;
  };
  using A = FileSystem::Access;
  const Case cases[] = {
      {"existing file", name_of('C', {"MAIL", "FD.LOG"}), A::kReadWrite, HostError::kNone},
      {"host folder in its own case", name_of('C', {"mail", "FD.LOG"}), A::kRead, HostError::kNone},
      {"a folder", name_of('C', {"MAIL"}), A::kRead, HostError::kAccessDenied},
      {"the root", name_of('C', {}), A::kRead, HostError::kAccessDenied},
      {"missing file", name_of('C', {"MAIL", "NONE"}), A::kRead, HostError::kFileNotFound},
      {"missing folder", name_of('C', {"NONE", "FD.LOG"}), A::kRead, HostError::kPathNotFound},
      {"a file in place of a folder", name_of('C', {"MAIL", "FD.LOG", "X"}), A::kRead,
       HostError::kPathNotFound},
      {"missing drive", name_of('E', {"X.DAT"}), A::kRead, HostError::kPathNotFound},
      {"another drive", name_of('D', {"X.DAT"}), A::kReadWrite, HostError::kNone},
      {"read-only, for reading", name_of('C', {"MAIL", "RO.DAT"}), A::kRead, HostError::kNone},
      {"read-only, for writing", name_of('C', {"MAIL", "RO.DAT"}), A::kReadWrite,
       HostError::kAccessDenied},
      {"locked", name_of('C', {"MAIL", "HELD.DAT"}), A::kRead, HostError::kLockViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FileHandle handle = -1;
    EXPECT_EQ(disk.open(c.name, c.access, &handle), c.result);
    if (c.result == HostError::kNone) {
      EXPECT_EQ(disk.close(handle), HostError::kNone);
    }
    EXPECT_EQ(disk.open_handle_count(), 0U);
  }
  EXPECT_EQ(FakeFileSystem::key_of(name_of('C', {"mail", "FD.LOG"})), "C:\\MAIL\\FD.LOG");
  EXPECT_EQ(FakeFileSystem::key_of(name_of('C', {})), "C:\\");
}

TEST_F(FakeFileSystemTest, CreateNeverReplacesAndRespectsFolderRoom) {
  disk.add_file("C:\\A.DAT", "keep");
  disk.add_folder("C:\\SUB");
  EXPECT_EQ(disk.create(name_of('C', {"A.DAT"})), HostError::kAccessDenied);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "keep");
  EXPECT_EQ(disk.create(name_of('C', {"SUB"})), HostError::kAccessDenied);
  EXPECT_EQ(disk.create(name_of('C', {"NONE", "B.DAT"})), HostError::kPathNotFound);
  disk.set_folder_capacity(3);
  EXPECT_EQ(disk.create(name_of('C', {"B.DAT"})), HostError::kNone);  // the third entry
  EXPECT_EQ(disk.create(name_of('C', {"C.DAT"})), HostError::kDirectoryFull);
  EXPECT_EQ(disk.create(name_of('C', {"SUB", "C.DAT"})), HostError::kNone);
  EXPECT_EQ(disk.file_paths(),
            (std::vector<std::string>{"C:\\A.DAT", "C:\\B.DAT", "C:\\SUB\\C.DAT"}));
  EXPECT_EQ(disk.contents("C:\\B.DAT"), "");
}

TEST_F(FakeFileSystemTest, FullDiskCutsAWriteShortThenRefuses) {
  disk.add_file("C:\\A.DAT", "12345");
  disk.set_disk_capacity(10);
  FileHandle handle = -1;
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kReadWrite, &handle),
            HostError::kNone);
  struct Step {
    std::uint64_t offset;
    std::string data;
    HostError result;
    std::size_t written;
  };
  const Step steps[] = {
      {0, "ab", HostError::kNone, 2},    // overwriting needs no room
      {7, "WXYZ", HostError::kNone, 3},  // the gap of 2 takes room too
      {10, "Q", HostError::kNoSpace, 0},
      {8, "xyz", HostError::kNone, 2},  // inside the file, up to its end
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.offset);
    std::size_t written = 99;
    EXPECT_EQ(disk.write(handle, step.offset, step.data.data(), step.data.size(), &written),
              step.result);
    EXPECT_EQ(written, step.written);
  }
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "ab345\0\0Wxy"s);
  EXPECT_EQ(disk.truncate(handle, 11), HostError::kNoSpace);
  EXPECT_EQ(disk.truncate(handle, 3), HostError::kNone);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "ab3");
  EXPECT_EQ(disk.close(handle), HostError::kNone);
}

TEST_F(FakeFileSystemTest, InjectedFailureDoesNothingButCounts) {
  disk.add_file("C:\\A.DAT", "abc");
  FileHandle handle = -1;
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kReadWrite, &handle),
            HostError::kNone);
  disk.fail_operation(2, HostError::kLockViolation);
  disk.fail_operation(3, HostError::kIoError);
  disk.fail_operation(4, HostError::kNoSpace);
  std::size_t written = 99;
  EXPECT_EQ(disk.write(handle, 0, "XYZ", 3, &written), HostError::kLockViolation);
  EXPECT_EQ(written, 0U);
  EXPECT_EQ(disk.truncate(handle, 0), HostError::kIoError);
  EXPECT_EQ(disk.sync(handle), HostError::kNoSpace);
  EXPECT_EQ(disk.sync_count(), 0U);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "abc");
  EXPECT_EQ(disk.sync(handle), HostError::kNone);
  EXPECT_EQ(disk.sync_count(), 1U);
  EXPECT_EQ(disk.operation_count(), 5U);
  // What the host would say comes back as it was given.
  disk.fail_operation(6, HostError(HostError::kIoError, EIO, HostDetail::kDeviceError));
  const HostError injected = disk.sync(handle);
  EXPECT_EQ(injected, HostError::kIoError);
  EXPECT_EQ(injected.errno_value, EIO);
  EXPECT_EQ(injected.detail, HostDetail::kDeviceError);
  EXPECT_EQ(disk.sync_count(), 1U);
  EXPECT_EQ(disk.operation_count(), 6U);
  // A handle for reading and writing outlives one failing close, so that what
  // was written can be put back; the next close releases it whatever it says.
  disk.fail_operation(7, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 1U);
  std::size_t got = 99;
  char byte = 0;
  EXPECT_EQ(disk.read(handle, 0, &byte, 1, &got), HostError::kNone);
  EXPECT_EQ(got, 1U);
  disk.fail_operation(9, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 0U);
  EXPECT_EQ(disk.read(handle, 0, &byte, 1, &got), HostError::kAccessDenied);
  EXPECT_EQ(got, 0U);
  // One for reading only is gone at once.
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  disk.fail_operation(12, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 0U);
}

// Each refusal with the errno and the detail the host gives for it.
TEST_F(FakeFileSystemTest, RefusalsTellWhatTheHostWouldSay) {
  disk.add_file("C:\\MAIL\\FD.LOG", "log");
  disk.add_file("C:\\MAIL\\RO.DAT", "ro");
  disk.set_read_only("C:\\MAIL\\RO.DAT", true);
  disk.add_file("C:\\MAIL\\SECRET.DAT", "x");
  disk.set_unreadable("C:\\MAIL\\SECRET.DAT", true);
  disk.add_file("C:\\MAIL\\HELD.DAT", "held");
  disk.set_locked("C:\\MAIL\\HELD.DAT", true);
  disk.add_folder("C:\\SHUT");
  disk.set_folder_writable("C:\\SHUT\\", false);
  using A = FileSystem::Access;
  using D = HostDetail;
  struct Case {
    const char* label;
    std::function<HostError()> call;
    HostError expected;
  };
  const auto open = [&](std::vector<std::string> components, A access) {
    return [this, components, access] {
      FileHandle handle = -1;
      const HostError error = disk.open(name_of('C', components), access, &handle);
      if (error == HostError::kNone) disk.close(handle);
      return error;
    };
  };
  const auto create = [&](std::vector<std::string> components) {
    return [this, components] { return disk.create(name_of('C', components)); };
  };
  const Case cases[] = {
      {"a missing file", open({"MAIL", "NONE"}, A::kRead), {HostError::kFileNotFound, ENOENT}},
      {"a missing folder", open({"NONE", "X"}, A::kRead), {HostError::kPathNotFound, ENOENT}},
      {"a folder", open({"MAIL"}, A::kRead), {HostError::kAccessDenied, EISDIR, D::kFolder}},
      {"a read-only file",
       open({"MAIL", "RO.DAT"}, A::kReadWrite),
       {HostError::kAccessDenied, 0, D::kReadOnlyFile}},
      {"a file this user may not read",
       open({"MAIL", "SECRET.DAT"}, A::kRead),
       {HostError::kAccessDenied, EACCES, D::kNoPermission}},
      {"another program's lock",
       open({"MAIL", "HELD.DAT"}, A::kRead),
       {HostError::kLockViolation, 0, D::kLockHeld}},
      {"a create over a file", create({"MAIL", "FD.LOG"}), {HostError::kAccessDenied, EEXIST}},
      {"a create in a folder this user may not write into",
       create({"SHUT", "NEW.LOG"}),
       {HostError::kAccessDenied, EACCES, D::kNoPermission}},
      {"a create in a missing folder",
       create({"NONE", "NEW.LOG"}),
       {HostError::kPathNotFound, ENOENT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const HostError got = c.call();
    EXPECT_EQ(host_error_name(got), host_error_name(c.expected));
    EXPECT_EQ(got.errno_value, c.expected.errno_value);
    EXPECT_EQ(host_detail_name(got.detail), host_detail_name(c.expected.detail));
  }
  EXPECT_EQ(disk.file_paths().size(), 4U) << "nothing was made";
}

// The questions that change nothing: not counted, never waiting, answering
// as the calls they ask about would.
TEST_F(FakeFileSystemTest, ProbesAnswerWithoutChangingOrCounting) {
  disk.add_file("C:\\MAIL\\LASTCALL.1", std::string(224, 'r'));
  disk.add_folder("C:\\SHUT");
  disk.set_folder_writable("C:\\SHUT", false);
  FileHandle mine = -1;
  FileHandle other = -1;
  const DosName last_call = name_of('C', {"MAIL", "LASTCALL.1"});
  ASSERT_EQ(disk.open(last_call, FileSystem::Access::kRead, &mine), HostError::kNone);
  ASSERT_EQ(disk.open(last_call, FileSystem::Access::kReadWrite, &other), HostError::kNone);
  ASSERT_EQ(disk.lock(other, 0, 100), HostError::kNone);
  const std::size_t operations = disk.operation_count();

  EXPECT_EQ(disk.probe_lock(mine, 0, 224), HostError::kLockViolation);
  EXPECT_EQ(disk.probe_lock(mine, 100, 124), HostError::kNone);
  EXPECT_EQ(disk.probe_lock(other, 0, 224), HostError::kNone) << "its own lock";
  EXPECT_EQ(disk.probe_create(name_of('C', {"MAIL", "NEW.LOG"})), HostError::kNone);
  EXPECT_EQ(disk.probe_create(last_call), HostError::kNone) << "there already";
  EXPECT_EQ(disk.probe_create(name_of('C', {"SHUT", "NEW.LOG"})), HostError::kAccessDenied);
  EXPECT_EQ(disk.probe_create(name_of('C', {"NONE", "NEW.LOG"})), HostError::kPathNotFound);
  disk.set_folder_capacity(1);
  EXPECT_EQ(disk.probe_create(name_of('C', {"MAIL", "NEW.LOG"})), HostError::kDirectoryFull);
  EXPECT_EQ(disk.operation_count(), operations);
  EXPECT_EQ(disk.file_paths(), (std::vector<std::string>{"C:\\MAIL\\LASTCALL.1"}));

  ASSERT_EQ(disk.close(other), HostError::kNone);
  EXPECT_EQ(disk.probe_lock(mine, 0, 0), HostError::kNone);
  disk.set_locked("C:\\MAIL\\LASTCALL.1", true, 1);
  EXPECT_EQ(disk.probe_lock(mine, 0, 0), HostError::kLockViolation);
  EXPECT_EQ(disk.lock_polls(), 0U) << "a probe never waits";
  disk.set_locked("C:\\MAIL\\LASTCALL.1", false);
  EXPECT_EQ(disk.close(mine), HostError::kNone);
}

TEST_F(FakeFileSystemTest, LocatesFilesBelowTheCurrentDrivesRoot) {
  disk.add_file("C:\\MAIL\\FD.LOG", "log");
  disk.set_current_directory('C', {"MAIL"});
  EXPECT_FALSE(disk.maps_drives());
  struct Case {
    DosName name;
    const char* path;
    const char* shown;
    bool exists;
    bool folder_found;
  };
  const Case cases[] = {
      {name_of('C', {"MAIL", "FD.LOG"}), "/MAIL/FD.LOG", "FD.LOG", true, true},
      {name_of('C', {"mail", "new.log"}), "/MAIL/NEW.LOG", "NEW.LOG", false, true},
      {name_of('C', {"LOGS", "DSZ.LOG"}), "/LOGS/DSZ.LOG", "/LOGS/DSZ.LOG", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<HostLocation> found = disk.locate(c.name);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->path, c.path);
    EXPECT_EQ(found->shown, c.shown);
    EXPECT_EQ(found->exists, c.exists);
    EXPECT_EQ(found->folder_found, c.folder_found);
  }
  EXPECT_FALSE(disk.locate(name_of('D', {"X.DAT"})).has_value());
}

TEST_F(FakeFileSystemTest, AnotherProgramsLockIsWaitedForInPolls) {
  const DosName name = name_of('C', {"A.DAT"});
  disk.add_file("C:\\A.DAT", "abc");
  disk.set_lock_wait_polls(5);
  struct Case {
    const char* label;
    std::size_t released_after;
    HostError open;
    std::size_t polls;
  };
  const Case cases[] = {
      {"let go at once", 0, HostError::kNone, 0},
      {"let go within the wait", 3, HostError::kNone, 3},
      {"let go at the last poll", 5, HostError::kNone, 5},
      {"held past the wait", 6, HostError::kLockViolation, 5},
      {"never let go", FakeFileSystem::kNeverReleased, HostError::kLockViolation, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeFileSystem fresh;
    fresh.add_file("C:\\A.DAT", "abc");
    fresh.set_lock_wait_polls(5);
    fresh.set_locked("C:\\A.DAT", true, c.released_after);
    FileHandle handle = -1;
    EXPECT_EQ(fresh.open(name, FileSystem::Access::kRead, &handle), c.open);
    EXPECT_EQ(fresh.lock_polls(), c.polls);
    if (c.open == HostError::kNone) {
      EXPECT_EQ(fresh.close(handle), HostError::kNone);
      // Once let go, it is gone: the next open and lock do not wait.
      ASSERT_EQ(fresh.open(name, FileSystem::Access::kReadWrite, &handle), HostError::kNone);
      EXPECT_EQ(fresh.lock(handle, 0, 0), HostError::kNone);
      EXPECT_EQ(fresh.lock_polls(), c.polls);
      EXPECT_EQ(fresh.close(handle), HostError::kNone);
    }
  }

  // Locks of this file system's own handles meet where their ranges do, and
  // go with their handle.
  FileHandle first = -1;
  FileHandle second = -1;
  ASSERT_EQ(disk.open(name, FileSystem::Access::kReadWrite, &first), HostError::kNone);
  ASSERT_EQ(disk.open(name, FileSystem::Access::kReadWrite, &second), HostError::kNone);
  EXPECT_EQ(disk.lock(first, 0, 224), HostError::kNone);
  EXPECT_EQ(disk.lock(second, 224, 224), HostError::kNone);
  EXPECT_EQ(disk.lock(second, 223, 1), HostError::kLockViolation);
  EXPECT_EQ(disk.lock(second, 100, 0), HostError::kLockViolation);
  FileHandle third = -1;
  EXPECT_EQ(disk.open(name, FileSystem::Access::kRead, &third), HostError::kLockViolation);
  EXPECT_EQ(disk.close(first), HostError::kNone);
  EXPECT_EQ(disk.lock(second, 0, 0), HostError::kNone);
  EXPECT_EQ(disk.close(second), HostError::kNone);
}

TEST_F(FakeFileSystemTest, ReservedRoomIsTheFilesUntilItIsCut) {
  disk.add_file("C:\\A.DAT", "12345");
  disk.add_file("C:\\B.DAT", "");
  disk.set_disk_capacity(20);
  FileHandle a = -1;
  FileHandle b = -1;
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kReadWrite, &a),
            HostError::kNone);
  ASSERT_EQ(disk.open(name_of('C', {"B.DAT"}), FileSystem::Access::kReadWrite, &b),
            HostError::kNone);
  EXPECT_EQ(disk.reserve(a, 3, 20), HostError::kNoSpace) << "18 more bytes, 15 free";
  EXPECT_EQ(disk.reserve(a, 3, 17), HostError::kNone);
  EXPECT_EQ(disk.contents("C:\\A.DAT"), "12345") << "the length stays";
  std::size_t written = 99;
  EXPECT_EQ(disk.write(b, 0, "xyz", 3, &written), HostError::kNoSpace) << "the room is A's";
  EXPECT_EQ(written, 0U);
  EXPECT_EQ(disk.write(a, 5, "abcdefghijklmno", 15, &written), HostError::kNone);
  EXPECT_EQ(written, 15U);
  EXPECT_EQ(disk.truncate(a, 2), HostError::kNone);
  EXPECT_EQ(disk.write(b, 0, "xyz", 3, &written), HostError::kNone);
  EXPECT_EQ(written, 3U) << "the cut freed the room";
  EXPECT_EQ(disk.close(a), HostError::kNone);
  EXPECT_EQ(disk.close(b), HostError::kNone);
}

}  // namespace
}  // namespace telvix
