#include "dryrun/copy_on_write_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "testing/fake_file_system.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"

namespace telvix {
namespace {

DosName name_of(const std::string& file) {
  DosName name;
  name.text = "C:\\" + file;
  name.components = {file};
  return name;
}

class CopyOnWriteFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    below_.add_file("C:\\LOG.TXT", "first line\r\nsecond line\r\n");
    below_.add_file("C:\\REC.DAT", std::string(300, 'r'));
    original_ = below_;
  }

  FileHandle open(FileSystem& fs, const std::string& file, FileSystem::Access access) {
    FileHandle handle = -1;
    EXPECT_EQ(fs.open(name_of(file), access, &handle), HostError::kNone) << file;
    return handle;
  }

  static std::string read_all(FileSystem& fs, FileHandle handle) {
    std::uint64_t length = 0;
    EXPECT_EQ(fs.length(handle, &length), HostError::kNone);
    std::string bytes(static_cast<std::size_t>(length) + 10, '?');
    std::size_t got = 0;
    EXPECT_EQ(fs.read(handle, 0, bytes.data(), bytes.size(), &got), HostError::kNone);
    EXPECT_EQ(got, length);
    bytes.resize(got);
    return bytes;
  }

  // Nothing below changed, and it holds no file open.
  void expect_below_untouched() {
    EXPECT_EQ(below_.file_paths(), original_.file_paths());
    for (const std::string& path : original_.file_paths()) {
      EXPECT_BYTES_EQ(*original_.contents(path), *below_.contents(path));
    }
    EXPECT_EQ(below_.open_handle_count(), 0u);
  }

  FakeFileSystem below_;
  FakeFileSystem original_;
};

// Every write and cut, checked against the same operations on a real (fake)
// disk: after each, the file reads the same through both.
TEST_F(CopyOnWriteFileSystemTest, ReadsBackWhatWasWrittenAndCutAsADiskWould) {
  FakeFileSystem reference = below_;
  {
    TracedFileSystem traced(below_);
    CopyOnWriteFileSystem overlay(traced);
    const FileHandle mine = open(overlay, "REC.DAT", FileSystem::Access::kReadWrite);
    const FileHandle theirs = open(reference, "REC.DAT", FileSystem::Access::kReadWrite);
    std::mt19937 random(14);
    for (int step = 0; step < 400; ++step) {
      std::uint64_t length = 0;
      ASSERT_EQ(reference.length(theirs, &length), HostError::kNone);
      const std::uint64_t offset = random() % (length + 40);
      if (random() % 8 == 0) {
        ASSERT_EQ(overlay.truncate(mine, offset), HostError::kNone);
        ASSERT_EQ(reference.truncate(theirs, offset), HostError::kNone);
      } else {
        std::string data(random() % 60 + 1, '\0');
        for (char& c : data) c = static_cast<char>('a' + random() % 26);
        std::size_t mine_written = 0;
        std::size_t theirs_written = 0;
        ASSERT_EQ(overlay.write(mine, offset, data.data(), data.size(), &mine_written),
                  HostError::kNone);
        ASSERT_EQ(reference.write(theirs, offset, data.data(), data.size(), &theirs_written),
                  HostError::kNone);
        ASSERT_EQ(mine_written, data.size());
      }
      ASSERT_EQ(read_all(reference, theirs), read_all(overlay, mine)) << "step " << step;
      // A read from the middle, across pieces and gaps.
      const std::uint64_t from = random() % (length + 20);
      std::string mine_part(50, '?');
      std::string theirs_part(50, '?');
      std::size_t mine_got = 0;
      std::size_t theirs_got = 0;
      ASSERT_EQ(overlay.read(mine, from, mine_part.data(), 50, &mine_got), HostError::kNone);
      ASSERT_EQ(reference.read(theirs, from, theirs_part.data(), 50, &theirs_got),
                HostError::kNone);
      ASSERT_EQ(mine_got, theirs_got) << "step " << step;
      ASSERT_EQ(mine_part.substr(0, mine_got), theirs_part.substr(0, theirs_got));
    }
    EXPECT_EQ(overlay.close(mine), HostError::kNone);

    const std::vector<CopyOnWriteFileSystem::Change> changes = overlay.changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].name, "C:\\REC.DAT");
    EXPECT_FALSE(changes[0].created);
    EXPECT_EQ(changes[0].old_length, 300u);
    EXPECT_EQ(changes[0].length, reference.contents("C:\\REC.DAT")->size());
    EXPECT_EQ(overlay.old_bytes(changes[0], 290, 20), std::string(10, 'r') + std::string(10, '\0'));
    EXPECT_EQ(overlay.new_bytes(changes[0], 0, static_cast<std::size_t>(changes[0].length)),
              reference.contents("C:\\REC.DAT"));

    // Below, the file was only opened for reading and read.
    for (const TracedFileSystem::Call& call : traced.calls()) {
      EXPECT_TRUE(call.kind == TracedFileSystem::Kind::kOpen ||
                  call.kind == TracedFileSystem::Kind::kRead ||
                  call.kind == TracedFileSystem::Kind::kLength ||
                  call.kind == TracedFileSystem::Kind::kClose)
          << "operation " << call.number;
      EXPECT_EQ(call.access, FileSystem::Access::kRead) << "operation " << call.number;
    }
  }
  expect_below_untouched();
}

TEST_F(CopyOnWriteFileSystemTest, ACreatedFileLivesInMemoryOnly) {
  {
    CopyOnWriteFileSystem overlay(below_);
    FileHandle handle = -1;
    EXPECT_EQ(overlay.open(name_of("NEW.HIS"), FileSystem::Access::kReadWrite, &handle),
              HostError::kFileNotFound);
    EXPECT_EQ(overlay.create(name_of("NEW.HIS")), HostError::kNone);
    EXPECT_EQ(overlay.create(name_of("NEW.HIS")), HostError::kNone);  // made once
    handle = open(overlay, "NEW.HIS", FileSystem::Access::kReadWrite);
    EXPECT_EQ(read_all(overlay, handle), "");
    std::size_t written = 0;
    EXPECT_EQ(overlay.write(handle, 4, "tail", 4, &written), HostError::kNone);
    EXPECT_EQ(overlay.sync(handle), HostError::kNone);
    EXPECT_EQ(overlay.close(handle), HostError::kNone);
    handle = open(overlay, "NEW.HIS", FileSystem::Access::kRead);
    EXPECT_EQ(read_all(overlay, handle), std::string(4, '\0') + "tail");
    EXPECT_EQ(overlay.close(handle), HostError::kNone);

    const auto changes = overlay.changes();
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].created);
    EXPECT_EQ(changes[0].old_length, 0u);
    EXPECT_EQ(changes[0].length, 8u);
    EXPECT_EQ(overlay.old_bytes(changes[0], 0, 8), std::string(8, '\0'));
  }
  expect_below_untouched();
}

// What stands in the way of a file answers as it would below; only what would
// write is kept back.
TEST_F(CopyOnWriteFileSystemTest, RefusalsFromBelowComeThrough) {
  below_.add_folder("C:\\MAIL");
  below_.add_file("C:\\HELD.DAT", "held");
  below_.set_locked("C:\\HELD.DAT", true);
  original_ = below_;
  {
    CopyOnWriteFileSystem overlay(below_);
    FileHandle handle = -1;
    DosName nowhere;
    nowhere.text = "C:\\NOWHERE\\FILE";
    nowhere.components = {"NOWHERE", "FILE"};
    EXPECT_EQ(overlay.create(nowhere), HostError::kPathNotFound);
    EXPECT_EQ(overlay.open(nowhere, FileSystem::Access::kRead, &handle), HostError::kPathNotFound);
    // An existing entry is not made anew, and opening it meets the lock.
    EXPECT_EQ(overlay.create(name_of("HELD.DAT")), HostError::kNone);
    EXPECT_EQ(overlay.open(name_of("HELD.DAT"), FileSystem::Access::kReadWrite, &handle),
              HostError::kLockViolation);
    EXPECT_EQ(overlay.create(name_of("MAIL")), HostError::kNone);
    EXPECT_EQ(overlay.open(name_of("MAIL"), FileSystem::Access::kReadWrite, &handle),
              HostError::kAccessDenied);

    // A file opened for reading takes no write.
    handle = open(overlay, "LOG.TXT", FileSystem::Access::kRead);
    std::size_t written = 1;
    EXPECT_EQ(overlay.write(handle, 0, "x", 1, &written), HostError::kAccessDenied);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(overlay.truncate(handle, 0), HostError::kAccessDenied);
    EXPECT_EQ(overlay.close(handle), HostError::kNone);
    EXPECT_TRUE(overlay.changes().empty());
    // An unchanged file is let go below once it is closed.
    EXPECT_EQ(below_.open_handle_count(), 0u);
  }
  expect_below_untouched();
}

TEST_F(CopyOnWriteFileSystemTest, ChangesComeInTheirOrderWithTheTagOfTheirStep) {
  CopyOnWriteFileSystem overlay(below_);
  overlay.set_tag(100);
  FileHandle rec = open(overlay, "REC.DAT", FileSystem::Access::kReadWrite);
  overlay.set_tag(200);
  EXPECT_EQ(overlay.create(name_of("NEW.HIS")), HostError::kNone);
  overlay.set_tag(300);
  FileHandle log = open(overlay, "LOG.TXT", FileSystem::Access::kReadWrite);
  std::size_t written = 0;
  EXPECT_EQ(overlay.truncate(log, 5), HostError::kNone);
  EXPECT_EQ(overlay.write(log, 5, " line\r\n", 7, &written), HostError::kNone);
  // REC.DAT was opened in step 100, but first changed in step 300.
  EXPECT_EQ(overlay.write(rec, 0, "R", 1, &written), HostError::kNone);
  EXPECT_EQ(overlay.close(rec), HostError::kNone);
  EXPECT_EQ(overlay.close(log), HostError::kNone);

  const auto changes = overlay.changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].name, "C:\\NEW.HIS");
  EXPECT_EQ(changes[0].tag, 200);
  EXPECT_EQ(changes[1].name, "C:\\LOG.TXT");
  EXPECT_EQ(changes[1].tag, 300);
  EXPECT_EQ(changes[1].kept, 5u);
  EXPECT_EQ(changes[1].written.size(), 1u);
  EXPECT_EQ(changes[1].written.at(5), " line\r\n");
  EXPECT_EQ(overlay.new_bytes(changes[1], 0, 12), "first line\r\n");
  EXPECT_EQ(changes[2].name, "C:\\REC.DAT");
  EXPECT_EQ(changes[2].tag, 300);
  // Changed files stay open below for reading back, until the overlay goes.
  EXPECT_EQ(below_.open_handle_count(), 2u);
}

// A file the run has not changed is the file below: it is mapped through, as
// the run maps it, and not read whole. One it changed is read back through
// the layer.
TEST_F(CopyOnWriteFileSystemTest, MapsAnUnchangedFileThrough) {
  below_.set_maps_files(true);
  {
    TracedFileSystem traced(below_);
    CopyOnWriteFileSystem overlay(traced);
    FileHandle log = open(overlay, "LOG.TXT", FileSystem::Access::kRead);
    std::unique_ptr<FileMapping> mapping = overlay.map(log, 25);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(std::string(mapping->data(), mapping->size()), "first line\r\nsecond line\r\n");
    EXPECT_EQ(below_.map_count(), 1u);
    EXPECT_EQ(overlay.map(log, 26), nullptr) << "past its end";
    EXPECT_EQ(overlay.close(log), HostError::kNone);
    for (const TracedFileSystem::Call& call : traced.calls()) {
      EXPECT_NE(call.kind, TracedFileSystem::Kind::kRead) << "operation " << call.number;
    }
    // Still the file's bytes after the handle is gone.
    EXPECT_EQ(mapping->data()[0], 'f');

    FileHandle rec = open(overlay, "REC.DAT", FileSystem::Access::kReadWrite);
    std::size_t written = 0;
    ASSERT_EQ(overlay.write(rec, 0, "W", 1, &written), HostError::kNone);
    EXPECT_EQ(overlay.map(rec, 300), nullptr);
    EXPECT_EQ(overlay.close(rec), HostError::kNone);
    EXPECT_EQ(below_.map_count(), 1u);
  }
  expect_below_untouched();
}

// Where the run's call would meet another program's lock, or a folder it may
// not make a file in, the layer asks below once and answers as the call would
// end; nothing below is locked, waited for or made.
TEST_F(CopyOnWriteFileSystemTest, ForetellsLocksInTheWayAndCreatesRefused) {
  below_.add_folder("C:\\SHUT");
  below_.set_folder_writable("C:\\SHUT", false);
  original_ = below_;
  const DosName rec = name_of("REC.DAT");
  {
    CopyOnWriteFileSystem overlay(below_);
    FileHandle handle = open(overlay, "REC.DAT", FileSystem::Access::kReadWrite);
    // Another program's lock on the first record of REC.DAT, taken now.
    FileHandle theirs = -1;
    ASSERT_EQ(below_.open(rec, FileSystem::Access::kReadWrite, &theirs), HostError::kNone);
    ASSERT_EQ(below_.lock(theirs, 0, 100), HostError::kNone);
    EXPECT_EQ(overlay.lock(handle, 0, 100), HostError::kLockViolation);
    EXPECT_EQ(overlay.lock(handle, 200, 100), HostError::kNone);
    EXPECT_EQ(overlay.close(handle), HostError::kNone);
    // Opening it for writing now meets the lock as the run's open would.
    EXPECT_EQ(overlay.open(rec, FileSystem::Access::kReadWrite, &handle),
              HostError::kLockViolation);
    ASSERT_EQ(below_.close(theirs), HostError::kNone);

    DosName shut;
    shut.text = "C:\\SHUT\\NEW.LOG";
    shut.components = {"SHUT", "NEW.LOG"};
    const HostError refused = overlay.create(shut);
    EXPECT_EQ(refused, HostError::kAccessDenied);
    EXPECT_EQ(refused.detail, HostDetail::kNoPermission);
    EXPECT_EQ(overlay.open(shut, FileSystem::Access::kReadWrite, &handle),
              HostError::kFileNotFound);
    EXPECT_TRUE(overlay.changes().empty());
    EXPECT_EQ(below_.lock_polls(), 0u);
  }
  expect_below_untouched();
}

// A link to nothing is an entry: the run's create makes nothing there, and its
// open meets the link again, so the layer makes nothing either.
TEST_F(CopyOnWriteFileSystemTest, MakesNothingWhereALinkLeadsNowhere) {
  CopyOnWriteFileSystem overlay(below_);
  const DosName log = name_of("FD.LOG");
  below_.fail_operation(below_.operation_count() + 1,
                        HostError(HostError::kFileNotFound, ENOENT, HostDetail::kDanglingLink));
  EXPECT_EQ(overlay.create(log), HostError::kNone);
  EXPECT_TRUE(overlay.changes().empty());
  FileHandle handle = -1;
  EXPECT_EQ(overlay.open(log, FileSystem::Access::kReadWrite, &handle), HostError::kFileNotFound);
}

}  // namespace
}  // namespace telvix
