// A file system over another that changes nothing in it, for the dry run:
// reads pass through, a file the run has not changed is mapped through, and
// whatever the run writes, creates or cuts stays in memory, where the run
// reads it back as it would read the file. Files are opened on the file
// system below for reading only; nothing there is written, created, cut,
// synced or locked. Where the run would meet another program's lock, or a
// folder it may not create a file in, the layer asks below, once and without
// waiting, and answers with the error the run's call would end with.
//
// Each file the run changes is kept with the tag in force when it was first
// changed (the run sets it as it enters each step), so that the dry run can
// tell afterwards which step changed what.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace telvix {

class CopyOnWriteFileSystem : public FileSystem {
 public:
  explicit CopyOnWriteFileSystem(FileSystem& base) : base_(base) {}
  ~CopyOnWriteFileSystem() override;  // releases what it holds open below
  CopyOnWriteFileSystem(const CopyOnWriteFileSystem&) = delete;
  CopyOnWriteFileSystem& operator=(const CopyOnWriteFileSystem&) = delete;

  void set_tag(int tag) { tag_ = tag; }

  // A file that the run changed, as it left it.
  struct Change {
    std::string key;
    std::string name;  // the completed name, as DosName::text has it
    int tag = 0;
    bool created = false;          // the file did not exist
    std::uint64_t old_length = 0;  // its length before the run
    std::uint64_t length = 0;      // its length as the run left it
    // The old bytes from here on were cut off (old_length when none were).
    std::uint64_t kept = 0;
    // The bytes written, by offset: disjoint pieces that do not touch.
    std::map<std::uint64_t, std::string> written;
  };
  // In the order the run first changed them.
  std::vector<Change> changes() const;

  // `size` bytes at `offset` of a changed file as it was before the run (zero
  // bytes beyond its end, as a record file reads), or as the run left it;
  // nullopt when the file below cannot be read.
  std::optional<std::string> old_bytes(const Change& change, std::uint64_t offset,
                                       std::size_t size);
  std::optional<std::string> new_bytes(const Change& change, std::uint64_t offset,
                                       std::size_t size);

  // FileSystem.
  char current_drive() const override { return base_.current_drive(); }
  std::optional<std::vector<std::string>> current_directory(char drive) const override {
    return base_.current_directory(drive);
  }
  bool shows_devices(const DosName& name) const override { return base_.shows_devices(name); }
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
  // Nothing below is locked, reserved or synced: the run goes on as if it
  // were, unless another program's lock below is in the way now.
  HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  HostError sync_folder(const DosName& name) override;
  HostError probe_lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override;
  HostError probe_create(const DosName& name) override;
  HostError probe_update(const DosName& name) override;
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override;
  std::optional<HostLocation> locate(const DosName& name) const override {
    return base_.locate(name);
  }
  bool maps_drives() const override { return base_.maps_drives(); }

 private:
  struct File {
    std::string name;
    std::optional<FileHandle> below;  // open for reading below; none for a created file
    std::uint64_t old_length = 0;
    // Below's bytes [0, kept) show where nothing was written over them.
    std::uint64_t kept = 0;
    std::uint64_t length = 0;
    std::map<std::uint64_t, std::string> written;
    bool created = false;
    bool changed = false;
    std::size_t order = 0;  // when it was first changed
    int tag = 0;
    int handles = 0;
  };
  struct Open {
    std::string key;
    Access access;
  };

  static std::string key_of(const DosName& name);
  File* file_of(FileHandle handle, Open** open = nullptr);
  void mark_changed(File& file);
  void forget_if_unchanged(const std::string& key);
  // What the run's open of `name` for writing would meet, `below` being the
  // file's handle below.
  HostError write_open_refusal(const DosName& name, FileHandle below);
  // The file's bytes as the run sees them now; fewer at its end.
  HostError read_file(File& file, std::uint64_t offset, char* buffer, std::size_t size,
                      std::size_t* got);

  FileSystem& base_;
  int tag_ = 0;
  std::size_t changes_ = 0;
  std::map<std::string, File> files_;
  std::map<FileHandle, Open> open_;
  FileHandle next_handle_ = 1;
};

}  // namespace telvix
