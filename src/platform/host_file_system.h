// The Linux host's file system behind the DOS names.
//
// Drive letters map to host folders through the setting TELVIX_DRIVES, for
// example "C=/srv/bbs/drive_c;D=/srv/bbs/drive_d". Without it drive C is the only
// drive and its root is the host root. The current directory is the working
// directory. An existing entry is found whatever its letter case, and an entry
// longer than 8.3 by its 8.3 form; a missing file is created under its
// normalised name; folders are never created.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace telvix {

inline constexpr char kDrivesSettingName[] = "TELVIX_DRIVES";

class HostFileSystem : public FileSystem {
 public:
  // `drives_setting`: the value of TELVIX_DRIVES, "" when it is not set.
  // `working_directory`: an absolute host path. nullptr, with `*problem` set,
  // for a setting that cannot be read.
  static std::unique_ptr<HostFileSystem> create(const std::string& drives_setting,
                                                const std::string& working_directory,
                                                std::string* problem);
  // The process's working directory.
  static std::string process_working_directory();

  ~HostFileSystem() override;

  // The host path a DosName resolves to (the names that exist found by the
  // matching rule, the rest as normalised); nullopt when a folder on the way
  // is missing.
  std::optional<std::string> host_path(const DosName& name) const;

  char current_drive() const override;
  std::optional<std::vector<std::string>> current_directory(char drive) const override;
  HostError open(const DosName& name, Access access, FileHandle* handle) override;
  HostError create(const DosName& name) override;
  HostError read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 std::size_t* got) override;
  HostError write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t* written) override;
  HostError length(FileHandle handle, std::uint64_t* length) override;
  HostError truncate(FileHandle handle, std::uint64_t length) override;
  HostError sync(FileHandle handle) override;
  HostError close(FileHandle handle) override;
  // A private mapping, guarded against the file being cut short while mapped.
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override;

 private:
  HostFileSystem() = default;
  // Where a DosName lies on the host: kNone with the existing entry's path,
  // kFileNotFound with the path a new file gets, or the error that stops the
  // walk (kPathNotFound for a missing folder).
  HostError resolve(const DosName& name, std::string* path) const;
  bool owns(FileHandle handle) const;

  std::map<char, std::string> drives_;  // letter -> host folder (0: the host root)
  char current_drive_ = 'C';
  std::string working_directory_;
  // The working directory below the current drive's folder.
  std::vector<std::string> current_components_;
  std::vector<int> handles_;
};

}  // namespace telvix
