#include "testing/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "common/text.h"

namespace telvix {

namespace {

// A mapping that holds a copy of the bytes in a block of exactly their size.
class CopiedMapping : public FileMapping {
 public:
  CopiedMapping(const std::string& bytes, bool lost)
      : bytes_(std::make_unique_for_overwrite<char[]>(bytes.size())),
        size_(bytes.size()),
        lost_(lost) {
    std::memcpy(bytes_.get(), bytes.data(), size_);
  }
  char* data() override { return bytes_.get(); }
  std::size_t size() const override { return size_; }
  bool lost_bytes() const override { return lost_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_;
  bool lost_;
};

// "C:\" for drive C, "\" for the host's own tree.
std::string root_key(char drive) {
  return drive != 0 ? std::string{drive, ':', '\\'} : std::string{"\\"};
}

char drive_of(const std::string& key) { return key.size() >= 2 && key[1] == ':' ? key[0] : 0; }

bool is_root(const std::string& key) { return key == root_key(drive_of(key)); }

// The errors this disk answers with, each with the errno and the detail that
// the host gives for it.
constexpr HostError kNoFolder(HostError::kPathNotFound, ENOENT);
constexpr HostError kNoFile(HostError::kFileNotFound, ENOENT);
constexpr HostError kIsFolder(HostError::kAccessDenied, EISDIR, HostDetail::kFolder);
constexpr HostError kNotPermitted(HostError::kAccessDenied, EACCES, HostDetail::kNoPermission);
constexpr HostError kReadOnly(HostError::kAccessDenied, 0, HostDetail::kReadOnlyFile);
constexpr HostError kExists(HostError::kAccessDenied, EEXIST);
constexpr HostError kHeldByOpen(HostError::kLockViolation, 0, HostDetail::kLockHeld);
constexpr HostError kHeldByLock(HostError::kLockViolation, EAGAIN, HostDetail::kLockHeld);
constexpr HostError kFolderFull(HostError::kDirectoryFull, ENOSPC, HostDetail::kNoFreeEntry);
constexpr HostError kDiskFull(HostError::kNoSpace, ENOSPC, HostDetail::kDiskFull);
constexpr HostError kNotAHandle(HostError::kAccessDenied, EBADF, HostDetail::kUnknownHandle);
constexpr HostError kFileGone(HostError::kIoError, ESTALE);

// The folder that holds `key`; the root holds itself.
std::string parent_key(const std::string& key) {
  if (is_root(key)) return key;
  const std::size_t last = key.rfind('\\');
  const std::string parent = key.substr(0, last);
  const std::string root = root_key(drive_of(key));
  return parent.size() < root.size() ? root : parent;
}

}  // namespace

FakeFileSystem::FakeFileSystem() = default;

std::string FakeFileSystem::key_of(const DosName& name) {
  std::string key = root_key(name.drive);
  for (std::size_t i = 0; i < name.components.size(); ++i) {
    if (i > 0) key.push_back('\\');
    key += name.components[i];
  }
  // Keys compare without regard to letter case, as DOS names do.
  return upper_case(key);
}

void FakeFileSystem::add_drive(char drive) { drives_.insert(upper_case_letter(drive)); }

void FakeFileSystem::set_current_drive(char drive) {
  current_drive_ = upper_case_letter(drive);
  drives_.insert(current_drive_);
}

void FakeFileSystem::set_current_directory(char drive, std::vector<std::string> components) {
  drive = upper_case_letter(drive);
  drives_.insert(drive);
  // The folders of a current directory exist, as they do on a real disk.
  std::string key = root_key(drive);
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) key.push_back('\\');
    key += components[i];
    folders_.insert(upper_case(key));
  }
  current_directories_[drive] = std::move(components);
}

void FakeFileSystem::add_folder(const std::string& path) {
  std::string key = upper_case(path);
  while (!key.empty() && key.back() == '\\' && !is_root(key)) key.pop_back();
  drives_.insert(drive_of(key));
  while (!is_root(key)) {
    folders_.insert(key);
    key = parent_key(key);
  }
}

void FakeFileSystem::add_file(const std::string& path, std::string contents) {
  const std::string key = upper_case(path);
  add_folder(parent_key(key));
  File& file = files_[key];
  file.data = std::move(contents);
}

void FakeFileSystem::remove_file(const std::string& path) { files_.erase(upper_case(path)); }

bool FakeFileSystem::exists(const std::string& path) const {
  const std::string key = upper_case(path);
  return files_.count(key) > 0 || folders_.count(key) > 0;
}

std::optional<std::string> FakeFileSystem::contents(const std::string& path) const {
  auto it = files_.find(upper_case(path));
  if (it == files_.end()) return std::nullopt;
  return it->second.data;
}

std::vector<std::string> FakeFileSystem::file_paths() const {
  std::vector<std::string> paths;
  for (const auto& entry : files_) paths.push_back(entry.first);
  return paths;  // a std::map keeps them sorted
}

void FakeFileSystem::set_read_only(const std::string& path, bool read_only) {
  auto it = files_.find(upper_case(path));
  if (it != files_.end()) it->second.read_only = read_only;
}

void FakeFileSystem::set_unreadable(const std::string& path, bool unreadable) {
  auto it = files_.find(upper_case(path));
  if (it != files_.end()) it->second.unreadable = unreadable;
}

void FakeFileSystem::set_locked(const std::string& path, bool locked, std::size_t released_after) {
  auto it = files_.find(upper_case(path));
  if (it == files_.end()) return;
  it->second.locked = locked;
  it->second.released_after = released_after;
}

void FakeFileSystem::set_folder_writable(const std::string& path, bool writable) {
  std::string key = upper_case(path);
  while (!key.empty() && key.back() == '\\' && !is_root(key)) key.pop_back();
  if (writable) {
    unwritable_folders_.erase(key);
  } else {
    unwritable_folders_.insert(key);
  }
}

void FakeFileSystem::set_folder_capacity(std::size_t entries) { folder_capacity_ = entries; }

void FakeFileSystem::set_disk_capacity(std::size_t bytes) { disk_capacity_ = bytes; }

void FakeFileSystem::fail_operation(std::size_t n, HostError error) { failures_[n] = error; }

std::size_t FakeFileSystem::open_handle_count() const { return open_.size(); }

char FakeFileSystem::current_drive() const { return current_drive_; }

std::optional<std::vector<std::string>> FakeFileSystem::current_directory(char drive) const {
  drive = upper_case_letter(drive);
  if (drives_.count(drive) == 0) return std::nullopt;
  auto it = current_directories_.find(drive);
  if (it == current_directories_.end()) return std::vector<std::string>{};
  return it->second;
}

bool FakeFileSystem::injected_failure(HostError* error) {
  ++operations_;
  auto it = failures_.find(operations_);
  if (it == failures_.end()) return false;
  *error = it->second;
  return true;
}

bool FakeFileSystem::outwaited(File& file) {
  if (!file.locked) return true;
  if (file.released_after > lock_wait_polls_) {
    lock_polls_ += lock_wait_polls_;
    return false;
  }
  lock_polls_ += file.released_after;
  file.locked = false;
  return true;
}

bool FakeFileSystem::held_by_another_handle(const std::string& key, FileHandle handle,
                                            Range range) const {
  const auto end_of = [](Range r) {
    return r.length == 0 ? std::numeric_limits<std::uint64_t>::max() : r.offset + r.length;
  };
  for (const auto& [other, open] : open_) {
    if (other == handle || open.key != key) continue;
    for (const Range& held : open.locks) {
      if (held.offset < end_of(range) && range.offset < end_of(held)) return true;
    }
  }
  return false;
}

std::size_t FakeFileSystem::used_bytes() const {
  std::size_t used = 0;
  for (const auto& entry : files_)
    used += std::max(entry.second.data.size(), entry.second.reserved);
  return used;
}

std::size_t FakeFileSystem::room() const {
  const std::size_t used = used_bytes();
  return disk_capacity_ > used ? disk_capacity_ - used : 0;
}

bool FakeFileSystem::is_folder(const std::string& key) const {
  if (is_root(key)) return drives_.count(drive_of(key)) > 0;
  return folders_.count(key) > 0;
}

std::size_t FakeFileSystem::entries_in(const std::string& folder) const {
  std::size_t entries = 0;
  for (const auto& entry : files_) {
    if (parent_key(entry.first) == folder) ++entries;
  }
  for (const std::string& key : folders_) {
    if (parent_key(key) == folder) ++entries;
  }
  return entries;
}

EntryFacts FakeFileSystem::inspect(const DosName& name) {
  EntryFacts facts;
  const std::string key = key_of(name);
  const std::string folder = parent_key(key);
  if (!is_folder(folder)) {
    facts.found = HostError::kPathNotFound;
    return facts;
  }
  const auto add_neighbour = [&](const std::string& entry) {
    if (entry != folder && parent_key(entry) == folder) {
      facts.neighbours.push_back(entry.substr(entry.rfind('\\') + 1));
    }
  };
  for (const auto& entry : files_) add_neighbour(entry.first);
  for (const std::string& entry : folders_) add_neighbour(entry);
  std::sort(facts.neighbours.begin(), facts.neighbours.end());
  if (is_folder(key)) {
    facts.found = HostError::kNone;
    return facts;
  }
  const auto it = files_.find(key);
  if (it == files_.end()) return facts;
  facts.found = HostError::kNone;
  facts.regular = true;
  facts.length = it->second.data.size();
  facts.readable = !it->second.unreadable;
  facts.writable = !it->second.read_only;
  facts.locked = it->second.locked;
  return facts;
}

FakeFileSystem::File* FakeFileSystem::file_to_change(FileHandle handle, HostError* error) {
  if (injected_failure(error)) return nullptr;
  File* file = file_of(handle, error);
  if (file == nullptr) return nullptr;
  if (open_[handle].access != Access::kReadWrite) {
    *error = HostError(HostError::kAccessDenied, EBADF);
    return nullptr;
  }
  if (file->locked) {
    *error = kHeldByLock;
    return nullptr;
  }
  return file;
}

FakeFileSystem::File* FakeFileSystem::file_of(FileHandle handle, HostError* error) {
  auto open = open_.find(handle);
  if (open == open_.end()) {
    *error = kNotAHandle;  // not a handle of this file system
    return nullptr;
  }
  auto file = files_.find(open->second.key);
  if (file == files_.end()) {
    *error = kFileGone;  // removed behind the holder's back
    return nullptr;
  }
  *error = HostError::kNone;
  return &file->second;
}

HostError FakeFileSystem::open(const DosName& name, Access access, FileHandle* handle) {
  HostError error = HostError::kNone;
  if (injected_failure(&error)) return error;
  const std::string key = key_of(name);
  if (!is_folder(parent_key(key))) return kNoFolder;
  if (is_folder(key)) return kIsFolder;
  auto it = files_.find(key);
  if (it == files_.end()) return kNoFile;
  if (it->second.unreadable) return kNotPermitted;
  if (access == Access::kReadWrite && it->second.read_only) return kReadOnly;
  // This file system's own locks are all exclusive: in the way of any open.
  if (!outwaited(it->second) || held_by_another_handle(key, -1, Range{0, 0})) {
    return kHeldByOpen;
  }
  *handle = next_handle_++;
  open_[*handle] = Open{key, access, {}, false};
  return HostError::kNone;
}

HostError FakeFileSystem::create(const DosName& name) {
  HostError error = HostError::kNone;
  if (injected_failure(&error)) return error;
  const std::string key = key_of(name);
  // Never replaces what is there: an existing file keeps its contents.
  if (is_folder(key) || files_.count(key) > 0) return kExists;
  error = creation_refused(key);
  if (error != HostError::kNone) return error;
  files_[key] = File{};
  return HostError::kNone;
}

HostError FakeFileSystem::creation_refused(const std::string& key) const {
  const std::string parent = parent_key(key);
  if (!is_folder(parent)) return kNoFolder;
  if (unwritable_folders_.count(parent) > 0) return kNotPermitted;
  if (entries_in(parent) >= folder_capacity_) return kFolderFull;
  return HostError::kNone;
}

HostError FakeFileSystem::probe_lock(FileHandle handle, std::uint64_t offset,
                                     std::uint64_t length) {
  HostError error = HostError::kNone;
  File* file = file_of(handle, &error);
  if (file == nullptr) return error;
  if (file->locked || held_by_another_handle(open_[handle].key, handle, Range{offset, length})) {
    return kHeldByLock;
  }
  return HostError::kNone;
}

HostError FakeFileSystem::probe_create(const DosName& name) {
  const std::string key = key_of(name);
  if (is_folder(key) || files_.count(key) > 0) return HostError::kNone;
  return creation_refused(key);
}

HostError FakeFileSystem::probe_update(const DosName& name) {
  const auto it = files_.find(key_of(name));
  if (it == files_.end()) return HostError::kNone;
  if (it->second.unreadable) return kNotPermitted;
  if (it->second.read_only) return kReadOnly;
  return HostError::kNone;
}

std::optional<HostLocation> FakeFileSystem::locate(const DosName& name) const {
  if (name.null_device || name.drive != current_drive_) return std::nullopt;
  const auto spelled = [](const std::string& key) {
    std::string path = key.substr(key.find('\\'));
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  const std::string key = key_of(name);
  HostLocation location;
  location.path = spelled(key);
  location.exists = files_.count(key) > 0 || is_folder(key);
  location.folder_found = is_folder(parent_key(key));
  location.shown = location.path;
  const auto current = current_directories_.find(current_drive_);
  if (current != current_directories_.end() && !current->second.empty()) {
    DosName folder = name;
    folder.components = current->second;
    const std::string inside = spelled(key_of(folder)) + "/";
    if (location.path.starts_with(inside)) location.shown = location.path.substr(inside.size());
  } else {
    location.shown = location.path.substr(1);
  }
  return location;
}

HostError FakeFileSystem::read(FileHandle handle, std::uint64_t offset, char* buffer,
                               std::size_t size, std::size_t* got) {
  *got = 0;
  HostError error = HostError::kNone;
  if (injected_failure(&error)) return error;
  File* file = file_of(handle, &error);
  if (file == nullptr) return error;
  if (file->locked) return kHeldByLock;
  if (offset >= file->data.size()) return HostError::kNone;
  const auto start = static_cast<std::size_t>(offset);
  const std::size_t count = std::min(size, file->data.size() - start);
  std::copy_n(file->data.data() + start, count, buffer);
  *got = count;
  return HostError::kNone;
}

HostError FakeFileSystem::write(FileHandle handle, std::uint64_t offset, const char* data,
                                std::size_t size, std::size_t* written) {
  *written = 0;
  HostError error = HostError::kNone;
  File* file = file_to_change(handle, &error);
  if (file == nullptr) return error;
  if (size == 0) return HostError::kNone;

  // The file may end no further than its free and reserved room allows; a
  // write that would go beyond is cut short, and one that gets no byte at all
  // reports the full disk, as a real write does.
  const std::uint64_t limit = std::max(file->data.size(), file->reserved) + room();
  if (offset >= limit) return kDiskFull;
  const auto start = static_cast<std::size_t>(offset);
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - offset));
  if (file->data.size() < start + count) file->data.resize(start + count, '\0');
  std::copy_n(data, count, file->data.begin() + static_cast<std::ptrdiff_t>(start));
  *written = count;
  // Cut short, the write tells why beside its count, as the host's does.
  if (count < size) return HostError(HostError::kNone, ENOSPC, HostDetail::kDiskFull);
  return HostError::kNone;
}

HostError FakeFileSystem::length(FileHandle handle, std::uint64_t* length) {
  HostError error = HostError::kNone;
  if (injected_failure(&error)) return error;
  File* file = file_of(handle, &error);
  if (file == nullptr) return error;
  *length = file->data.size();
  return HostError::kNone;
}

HostError FakeFileSystem::truncate(FileHandle handle, std::uint64_t length) {
  HostError error = HostError::kNone;
  File* file = file_to_change(handle, &error);
  if (file == nullptr) return error;
  if (length > std::max(file->data.size(), file->reserved) + room()) return kDiskFull;
  // Cutting a file frees the room reserved past its new end too.
  if (length < file->data.size()) file->reserved = std::min<std::size_t>(file->reserved, length);
  file->data.resize(static_cast<std::size_t>(length), '\0');
  return HostError::kNone;
}

HostError FakeFileSystem::sync(FileHandle handle) {
  HostError error = HostError::kNone;
  if (injected_failure(&error)) return error;
  if (file_of(handle, &error) == nullptr) return error;
  ++syncs_;
  return HostError::kNone;
}

HostError FakeFileSystem::close(FileHandle handle) {
  HostError error = HostError::kNone;
  const bool failed = injected_failure(&error);
  auto it = open_.find(handle);
  if (it == open_.end()) return failed ? error : kNotAHandle;
  // A handle for reading and writing stays open, with its locks, over one
  // failed close; any other is gone even when its close reports a failure.
  if (failed && it->second.access == Access::kReadWrite && !it->second.close_failed) {
    it->second.close_failed = true;
    return error;
  }
  open_.erase(it);
  return failed ? error : HostError();
}

HostError FakeFileSystem::lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) {
  HostError error = HostError::kNone;
  if (injected_failure(&error)) return error;
  File* file = file_of(handle, &error);
  if (file == nullptr) return error;
  const Range range{offset, length};
  if (!outwaited(*file) || held_by_another_handle(open_[handle].key, handle, range)) {
    return kHeldByLock;
  }
  open_[handle].locks.push_back(range);
  return HostError::kNone;
}

HostError FakeFileSystem::reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) {
  HostError error = HostError::kNone;
  File* file = file_to_change(handle, &error);
  if (file == nullptr) return error;
  const std::uint64_t end = offset + length;
  const std::size_t held = std::max(file->data.size(), file->reserved);
  if (end <= held) return HostError::kNone;
  if (end - held > room()) return kDiskFull;  // nothing reserved
  file->reserved = static_cast<std::size_t>(end);
  return HostError::kNone;
}

HostError FakeFileSystem::sync_folder(const DosName& name) {
  HostError error = HostError::kNone;
  if (injected_failure(&error)) return error;
  if (!is_folder(parent_key(key_of(name)))) return kNoFolder;
  ++folder_syncs_;
  return HostError::kNone;
}

void FakeFileSystem::change_after_next_map(std::optional<std::string> contents, bool lose_bytes) {
  change_after_map_ = true;
  contents_after_map_ = std::move(contents);
  lose_bytes_after_map_ = lose_bytes;
}

std::unique_ptr<FileMapping> FakeFileSystem::map(FileHandle handle, std::uint64_t length) {
  if (!maps_files_) return nullptr;
  HostError error = HostError::kNone;
  File* file = file_of(handle, &error);
  if (file == nullptr || length == 0 || length > file->data.size()) return nullptr;
  ++maps_;
  auto mapping =
      std::make_unique<CopiedMapping>(file->data.substr(0, static_cast<std::size_t>(length)),
                                      change_after_map_ && lose_bytes_after_map_);
  if (change_after_map_) {
    if (contents_after_map_) file->data = *contents_after_map_;
    change_after_map_ = false;
  }
  return mapping;
}

}  // namespace telvix
