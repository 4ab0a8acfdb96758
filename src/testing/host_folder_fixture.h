// A test fixture on the host's own file system, for the tests of the host file
// system and of files opened through it; linked by no program.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host_file_system.h"

namespace telvix {

// Each test works in a fresh folder of its own under /tmp, removed afterwards,
// whose name the file-name rule accepts, so that it can also be named from the
// host root.
class HostFolderFixture : public ::testing::Test {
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

  // Mounts a small tmpfs at `relative`, in a mount namespace of the test
  // process's own so that nothing stays mounted; false (the test is then
  // skipped) where that is not allowed.
  bool mount_small_disk(const std::string& relative, const std::string& options) {
    make_folder(relative);
    static const bool own_namespace =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!own_namespace) return false;
    if (::mount("tmpfs", at(relative).c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounts_.push_back(at(relative));
    return true;
  }

  std::string root_;
  std::vector<std::string> mounts_;
};

}  // namespace telvix
