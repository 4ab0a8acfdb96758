// The Linux host's file system behind the DOS names.
//
// Drive letters map to host folders through the setting TELVIX_DRIVES, for
// example "C=/srv/bbs/drive_c;D=/srv/bbs/drive_d". Without it drive C is the only
// drive and its root is the host root. The current directory is the working
// directory. A missing file is created under its normalised name; folders are
// never created.
//
// Inside a mapped drive folder, and below it, a DOS emulator shows the same
// host entries to the mailer. There a DOS name finds only the entry whose name
// equals it but for letter case: an emulator shows a longer host name under a
// made-up ~N name, never under its 8.3 form, so such an entry is not the file.
// Two or more such entries are a clash that is refused (kNameClash) and told to
// the message sink, for the emulator might take either. Elsewhere (no setting,
// the host's own tree, the folders above a drive folder) an existing entry is
// also found by the 8.3 form of a longer name, and the closest match wins.
//
// A lock that another program holds is waited for, polling, up to the lock
// wait: the setting TELVIX_LOCK_WAIT in seconds, 5 without it, 0 for no wait.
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

namespace telvix {

inline constexpr char kDrivesSettingName[] = "TELVIX_DRIVES";
inline constexpr char kLockWaitSettingName[] = "TELVIX_LOCK_WAIT";
inline constexpr std::chrono::milliseconds kDefaultLockWait{5000};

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
  // The lock wait that the TELVIX_LOCK_WAIT setting gives: seconds, with a
  // fraction if need be, at most a day; the default for "". nullopt, with
  // `*problem` set, for a setting that cannot be read.
  static std::optional<std::chrono::milliseconds> lock_wait_of(const std::string& setting,
                                                               std::string* problem);
  void set_lock_wait(std::chrono::milliseconds wait) { lock_wait_ = wait; }

  ~HostFileSystem() override;

  // Receives one line for each refused name clash, for example
  // "C:\FD\FD.LOG matches FD.LOG and fd.log; keep one". Without a sink the
  // lines are dropped.
  void set_message_sink(std::function<void(const std::string& line)> sink);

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
  HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  HostError sync_folder(const DosName& name) override;
  // A private mapping, guarded against the file being cut short while mapped.
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override;
  // Asks the entry and its folder directly (host_file_probe.cc): nothing is
  // opened for use, locked or waited for.
  EntryFacts inspect(const DosName& name) override;

 private:
  struct Handle {
    int fd;
    bool read_write;
    bool close_failed = false;  // kept open by a failed close, for one more
  };

  HostFileSystem() = default;
  // Where a DosName lies on the host: kNone with the existing entry's path,
  // kFileNotFound with the path a new file gets, or the error that stops the
  // walk (kPathNotFound for a missing folder).
  HostError resolve(const DosName& name, std::string* path) const;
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
  // The mapped drive folders as (device, inode), so that a walk through the
  // host's own tree knows when it enters one; empty without a setting.
  bool drives_mapped_ = false;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> drive_folders_;
  std::function<void(const std::string&)> message_sink_;
};

}  // namespace telvix
