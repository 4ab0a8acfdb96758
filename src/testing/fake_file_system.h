// An in-memory file system for tests, with fault injection: the Nth call of the
// interface can be made to fail with a chosen host error.
//
// Paths are completed DOS names such as "C:\MAIL\LASTCALL.1"; add_file and the
// other helpers upper-case what they are given, and add_file and add_folder
// make the drive and the folders on the way. Drive C exists and is current,
// its current directory the root, unless a test says otherwise. It answers as
// a disk does: a missing folder on the way is kPathNotFound, a folder opened
// as a file kAccessDenied, a create never replaces an existing entry; each
// error with the errno and the detail the host gives for it. Its files lie at
// host paths of their upper-case names below the current drive's root
// ("/MAIL/FD.LOG"), and it maps no drives.
//
// Locks: another program's lock on a whole file (set_locked) is in the way of
// every open, lock, read and write of it. Waiting for it takes polls; a lock
// that its program lets go after no more polls than a wait makes
// (set_lock_wait_polls) is gone once waited for, any other one outlasts the
// wait. The locks that handles of this file system take are in each other's
// way where their ranges meet, and go with their handle.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace telvix {

class FakeFileSystem : public FileSystem {
 public:
  FakeFileSystem();

  // Set-up and inspection; none of these counts as an operation.
  void add_drive(char drive);
  void set_current_drive(char drive);
  void set_current_directory(char drive, std::vector<std::string> components);
  void add_folder(const std::string& path);
  void add_file(const std::string& path, std::string contents);
  void remove_file(const std::string& path);
  bool exists(const std::string& path) const;
  std::optional<std::string> contents(const std::string& path) const;
  std::vector<std::string> file_paths() const;  // every file, sorted
  void set_read_only(const std::string& path, bool read_only);
  // A file this user may not read: every open of it is refused.
  void set_unreadable(const std::string& path, bool unreadable);
  // A folder this user may not write into: creating a file in it is refused.
  void set_folder_writable(const std::string& path, bool writable);
  // Another program's lock, let go after `released_after` polls of a wait.
  static constexpr std::size_t kNeverReleased = static_cast<std::size_t>(-1);
  void set_locked(const std::string& path, bool locked,
                  std::size_t released_after = kNeverReleased);
  void set_lock_wait_polls(std::size_t polls) { lock_wait_polls_ = polls; }
  std::size_t lock_polls() const { return lock_polls_; }  // polls made so far
  void set_folder_capacity(std::size_t entries);  // files and folders per folder; full beyond
  void set_disk_capacity(std::size_t bytes);      // all files together; writes are cut short beyond
  std::size_t used_bytes() const;                 // what the files take, and the room reserved

  // Fault injection. The `n`th operation (1-based, counted over every call of
  // the FileSystem interface since construction, current_drive,
  // current_directory and the questions that change nothing (inspect,
  // probe_lock, probe_create, probe_update, locate) excluded) fails with `error`, its errno
  // and detail as given, and does nothing; only a failing close still
  // releases its handle, as a real close does.
  void fail_operation(std::size_t n, HostError error);
  std::size_t operation_count() const { return operations_; }
  std::size_t open_handle_count() const;
  std::size_t sync_count() const { return syncs_; }
  std::size_t folder_sync_count() const { return folder_syncs_; }

  // Mapping files, which this file system does only when asked to: map then
  // gives a copy of the file's bytes in a block of exactly their size, so
  // that the sanitizers catch a read past them. A mapping is not counted as
  // an operation. Right after the next mapping, the file can be given new
  // contents and the mapping made to report lost bytes: a file that changed
  // while it was mapped.
  void set_maps_files(bool maps) { maps_files_ = maps; }
  void change_after_next_map(std::optional<std::string> contents, bool lose_bytes);
  std::size_t map_count() const { return maps_; }

  // FileSystem.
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
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override;
  // Not counted as operations: they answer from another program's lock and
  // the locks of other handles, and from the folder (missing, not writable,
  // full), without a wait.
  HostError probe_lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  HostError probe_create(const DosName& name) override;
  HostError probe_update(const DosName& name) override;
  // Not counted as an operation; no host path, and no folder shown.
  EntryFacts inspect(const DosName& name) override;
  // The host path of the current drive's files.
  std::optional<HostLocation> locate(const DosName& name) const override;

  // The key of a DosName: "C:\A\B".
  static std::string key_of(const DosName& name);

 private:
  struct File {
    std::string data;
    bool read_only = false;
    bool unreadable = false;
    bool locked = false;  // by another program
    std::size_t released_after = kNeverReleased;
    std::size_t reserved = 0;  // room held up to this length, past the data's end
  };
  struct Range {
    std::uint64_t offset;
    std::uint64_t length;  // 0: to the end and beyond
  };
  struct Open {
    std::string key;
    Access access;
    std::vector<Range> locks;
    bool close_failed = false;
  };
  bool injected_failure(HostError* error);
  // Whether another program's lock on `file`, if any, is gone within a wait.
  bool outwaited(File& file);
  // Whether a lock of a handle other than `handle` on the file `key` meets the range.
  bool held_by_another_handle(const std::string& key, FileHandle handle, Range range) const;
  std::size_t room() const;  // bytes the disk can still take
  bool is_folder(const std::string& key) const;
  std::size_t entries_in(const std::string& folder) const;  // files and folders directly in it
  // What stops a create of `key` that nothing stands at: kNone when nothing does.
  HostError creation_refused(const std::string& key) const;
  File* file_of(FileHandle handle, HostError* error);
  // The file a write, cut or reservation changes: after the injected failure,
  // the handle, its access and another program's lock are checked.
  File* file_to_change(FileHandle handle, HostError* error);

  char current_drive_ = 'C';
  std::set<char> drives_{'C'};
  std::map<char, std::vector<std::string>> current_directories_;
  std::set<std::string> folders_;
  std::set<std::string> unwritable_folders_;
  std::map<std::string, File> files_;
  std::map<FileHandle, Open> open_;
  FileHandle next_handle_ = 3;
  std::size_t folder_capacity_ = 1000000;
  std::size_t disk_capacity_ = std::size_t{1} << 40;
  std::size_t operations_ = 0;
  std::size_t syncs_ = 0;
  std::size_t folder_syncs_ = 0;
  std::size_t lock_wait_polls_ = 10;
  std::size_t lock_polls_ = 0;
  std::map<std::size_t, HostError> failures_;
  bool maps_files_ = false;
  std::size_t maps_ = 0;
  bool change_after_map_ = false;
  std::optional<std::string> contents_after_map_;
  bool lose_bytes_after_map_ = false;
};

}  // namespace telvix
