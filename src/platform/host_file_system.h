// The Linux host's file system behind the DOS names.
//
// Drive letters map to host folders through the setting TELVIX_DRIVES
// (host_settings.h). Without it drive C is the only drive and its root is the
// host root. The current directory is the working directory. A missing file
// is created under its DOS name; folders are never created.
//
// Which host entry a DOS name means depends on where it lies (the rule is in
// host_name_matching.h): inside a mapped drive folder, only an entry with the
// same name but for letter case, and two such entries are a clash that is
// refused (kNameClash) and told to the message sink; elsewhere also a longer
// host name by its 8.3 form, the closest match winning.
//
// A lock that another program holds is waited for, up to the lock wait
// (TELVIX_LOCK_WAIT, host_settings.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/host_settings.h"

namespace telvix {

class HostFileSystem : public FileSystem {
 public:
  // `drives_setting`: the value of TELVIX_DRIVES, "" when it is not set.
  // `working_directory`: an absolute host path. nullptr, with `*problem` set,
  // for a setting or a working directory that cannot be used.
  static std::unique_ptr<HostFileSystem> create(const std::string& drives_setting,
                                                const std::string& working_directory,
                                                std::string* problem);
  // The process's working directory; nullopt, with `*problem` set, when it
  // cannot be had: it was removed, or a folder above it may not be searched.
  static std::optional<std::string> process_working_directory(std::string* problem);
  // How long open and lock wait for another program's lock (kDefaultLockWait
  // until set).
  void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

  ~HostFileSystem() override;

  // Receives one line for each refused name clash, for example
  // "C:\FD\FD.LOG matches FD.LOG and fd.log; keep one". Without a sink the
  // lines are dropped.
  void set_message_sink(std::function<void(const std::string& line)> sink);

  // The host path a DosName resolves to (the names that exist found by the
  // matching rule, the rest as normalised); nullopt when a folder on the way
  // is missing. A clash on the way is told to the message sink when
  // `tell_clash` is set.
  std::optional<std::string> host_path(const DosName& name, bool tell_clash = true) const;

  char current_drive() const override;
  std::optional<std::vector<std::string>> current_directory(char drive) const override;
  // True on a mapped drive, and in the host's own tree inside a drive folder.
  bool shows_devices(const DosName& name) const override;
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
  HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  // Asks for another program's lock as open() and lock() meet it, once.
  HostError probe_lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  // Asks whether this user may add an entry to the folder, and whether the
  // file system has one left.
  HostError probe_create(const DosName& name) override;
  HostError probe_update(const DosName& name) override;
  HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  HostError sync_folder(const DosName& name) override;
  // A private mapping, guarded against the file being cut short while mapped.
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override;
  // Asks the entry and its folder directly (host_file_probe.cc): nothing is
  // opened for use, locked or waited for.
  EntryFacts inspect(const DosName& name) override;
  // host_path, relative to the working directory when inside it.
  std::optional<HostLocation> locate(const DosName& name) const override;
  // Whether TELVIX_DRIVES is set.
  bool maps_drives() const override;

 private:
  struct Handle {
    int fd;
    bool read_write;
    // A close failed and kept the file open; the next close releases it.
    bool close_failed = false;
  };

  HostFileSystem() = default;
  // Where a DosName lies on the host: kNone with the existing entry's path,
  // kFileNotFound with the path a new file gets, or the error that stops the
  // walk (kPathNotFound for a missing folder).
  // A clash is told to the message sink when `tell_clash` is set.
  HostError resolve(const DosName& name, std::string* path, bool tell_clash = true) const;
  // The walk through the folders of `name` (all components but the last):
  // the folder that holds the last one in *folder, and whether an emulator
  // shows it in *shown. With `tell_clash`, a clash is told to the sink.
  HostError resolve_folder(const DosName& name, bool tell_clash, std::string* folder,
                           bool* shown) const;
  // Whether the host folder `path` is one of the mapped drive folders.
  bool is_drive_folder(const std::string& path) const;
  bool owns(FileHandle handle) const;
  std::vector<Handle>::iterator handle_of(FileHandle handle);

  std::map<char, std::string> drives_;  // letter -> host folder (0: the host root)
  char current_drive_ = 'C';
  std::string working_directory_;
  // The working directory below the current drive's folder.
  std::vector<std::string> current_components_;
  std::vector<Handle> handles_;
  std::chrono::milliseconds lock_wait_ = kDefaultLockWait;
  // Whether TELVIX_DRIVES maps the drives.
  bool drives_mapped_ = false;
  // The mapped drive folders as (device, inode), so that a walk through the
  // host's own tree knows when it enters one; empty without a setting.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> drive_folders_;
  std::function<void(const std::string&)> message_sink_;
};

}  // namespace telvix
