// The transfer log on the host's own file system, mapped, and cut short by
// another program while it is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/file_channel.h"
#include "common/text_store.h"
#include "platform/host_file_system.h"
#include "testing/host_folder_fixture.h"
#include "testing/test_support.h"
#include "testing/transfer_log_reference.h"
#include "transferlog/transfer_log.h"

namespace telvix {
namespace {

// The host file system, but a file it maps is cut to `cut` bytes right after
// the mapping is made: the log shrinking under the run while it is read.
class CuttingFileSystem : public FileSystem {
 public:
  CuttingFileSystem(FileSystem& host, std::string path, std::uint64_t cut)
      : host_(host), path_(std::move(path)), cut_(cut) {}

  std::size_t maps() const { return maps_; }

  char current_drive() const override { return host_.current_drive(); }
  std::optional<std::vector<std::string>> current_directory(char drive) const override {
    return host_.current_directory(drive);
  }
  HostError open(const DosName& name, Access access, FileHandle* handle) override {
    return host_.open(name, access, handle);
  }
  HostError create(const DosName& name) override { return host_.create(name); }
  HostError read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 std::size_t* got) override {
    return host_.read(handle, offset, buffer, size, got);
  }
  HostError write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t* written) override {
    return host_.write(handle, offset, data, size, written);
  }
  HostError length(FileHandle handle, std::uint64_t* length) override {
    return host_.length(handle, length);
  }
  HostError truncate(FileHandle handle, std::uint64_t length) override {
    return host_.truncate(handle, length);
  }
  HostError sync(FileHandle handle) override { return host_.sync(handle); }
  HostError close(FileHandle handle) override { return host_.close(handle); }
  HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    return host_.lock(handle, offset, length);
  }
  HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    return host_.reserve(handle, offset, length);
  }
  HostError sync_folder(const DosName& name) override { return host_.sync_folder(name); }
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override {
    std::unique_ptr<FileMapping> mapping = host_.map(handle, length);
    if (mapping != nullptr) {
      ++maps_;
      EXPECT_EQ(::truncate(path_.c_str(), static_cast<off_t>(cut_)), 0);
    }
    return mapping;
  }

 private:
  FileSystem& host_;
  std::string path_;
  std::uint64_t cut_;
  std::size_t maps_ = 0;
};

using TransferLogOnHostTest = HostFolderFixture;

TEST_F(TransferLogOnHostTest, ALogCutShortWhileItIsReadIsReadAgainAsItNowStands) {
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  std::string log;
  for (int n = 0; log.size() < 4 * page; ++n) {
    log += "Z  " + std::to_string(1000 + n) + " 19200 bps 1750 cps   0 errors     0  1024 X\r\n";
  }
  const std::uint64_t size = log.size();
  struct Case {
    const char* what;
    std::uint64_t cut;
  };
  const Case cases[] = {
      {"to its first page", page / 2},
      {"at a page boundary", 2 * page},
      {"inside its last page", size - 10},
      {"by one byte", size - 1},
      {"to nothing", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    make_file("dsz.log", log);
    auto host = make_fs("", root_);
    CuttingFileSystem cutting(*host, at("dsz.log"), c.cut);
    FileChannel channel(cutting);
    TextStore store;
    TransferLog loaded;
    const std::int16_t error =
        error_of([&] { loaded = load_transfer_log(channel, store, "DSZ.LOG"); });
    const ReferenceLoad expected =
        reference_load(log.substr(0, c.cut), TextStore::kDefaultCapacity);
    EXPECT_EQ(cutting.maps(), 1U);
    EXPECT_EQ(error, expected.error);
    ASSERT_EQ(loaded.lines.size(), expected.lines.size());
    for (std::size_t i = 0; i < expected.lines.size(); ++i) {
      ASSERT_EQ(Text(loaded.lines[i]), expected.lines[i]) << "line " << i + 1;
    }
    channel.close_all();
  }
}

}  // namespace
}  // namespace telvix
