#include "testing/fake_file_system.h"

#include <gtest/gtest.h>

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
  // A handle for reading and writing outlives one failing close, so that what
  // was written can be put back; the next close releases it whatever it says.
  disk.fail_operation(6, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 1U);
  std::size_t got = 99;
  char byte = 0;
  EXPECT_EQ(disk.read(handle, 0, &byte, 1, &got), HostError::kNone);
  EXPECT_EQ(got, 1U);
  disk.fail_operation(8, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 0U);
  EXPECT_EQ(disk.read(handle, 0, &byte, 1, &got), HostError::kAccessDenied);
  EXPECT_EQ(got, 0U);
  // One for reading only is gone at once.
  ASSERT_EQ(disk.open(name_of('C', {"A.DAT"}), FileSystem::Access::kRead, &handle),
            HostError::kNone);
  disk.fail_operation(11, HostError::kIoError);
  EXPECT_EQ(disk.close(handle), HostError::kIoError);
  EXPECT_EQ(disk.open_handle_count(), 0U);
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
