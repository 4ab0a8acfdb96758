#include "dryrun/copy_on_write_file_system.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace telvix {
namespace {

// A handle this layer did not give out, and a change asked through a handle
// opened for reading only (the host's EBADF).
constexpr HostError kUnknownHandle(HostError::kIoError, 0, HostDetail::kUnknownHandle);
constexpr HostError kNotForWriting(HostError::kAccessDenied, 9);

}  // namespace

// Files that the run left open hold a handle below as well as the changed ones, so base_ must
// outlive this object.
CopyOnWriteFileSystem::~CopyOnWriteFileSystem() {
  for (auto& [key, file] : files_) {
    if (file.below) base_.close(*file.below);
  }
}

// Drive C with the components FD and FD.LOG gives C\FD\FD.LOG; drive 0 puts a slash in place of
// the letter.
std::string CopyOnWriteFileSystem::key_of(const DosName& name) {
  std::string key(1, name.drive == 0 ? '/' : name.drive);
  for (const std::string& component : name.components) key += "\\" + component;
  return key;
}

// Null for a handle that is not open. For an open one at() finds the entry, because
// forget_if_unchanged keeps it while handles is above zero.
CopyOnWriteFileSystem::File* CopyOnWriteFileSystem::file_of(FileHandle handle, Open** open) {
  auto it = open_.find(handle);
  if (it == open_.end()) return nullptr;
  if (open != nullptr) *open = &it->second;
  return &files_.at(it->second.key);
}

// The first change fixes order and tag: a file changed under tag 1 and again under tag 2 keeps tag
// 1.
void CopyOnWriteFileSystem::mark_changed(File& file) {
  if (file.changed) return;
  file.changed = true;
  file.order = changes_++;
  file.tag = tag_;
}

// Without the entry, a later open() asks the file system below afresh, length included.
void CopyOnWriteFileSystem::forget_if_unchanged(const std::string& key) {
  auto it = files_.find(key);
  if (it == files_.end() || it->second.changed || it->second.handles > 0) return;
  if (it->second.below) base_.close(*it->second.below);
  files_.erase(it);
}

// An open for writing is refused for a file this user may not write, and
// waits for any lock another program holds on the file, where one for
// reading waits only for a write lock: what the run's open would meet is
// asked below, once.
HostError CopyOnWriteFileSystem::write_open_refusal(const DosName& name, FileHandle below) {
  HostError error = probe_update(name);
  if (error == HostError::kNone) error = base_.probe_lock(below, 0, 0);
  return error;
}

HostError CopyOnWriteFileSystem::open(const DosName& name, Access access, FileHandle* handle) {
  const std::string key = key_of(name);
  auto known = files_.find(key);
  if (known == files_.end()) {
    // Below, every file is opened for reading, whatever the run asks.
    FileHandle below = -1;
    HostError error = base_.open(name, Access::kRead, &below);
    if (error != HostError::kNone) return error;
    std::uint64_t length = 0;
    error = base_.length(below, &length);
    if (error == HostError::kNone && access == Access::kReadWrite) {
      error = write_open_refusal(name, below);
    }
    if (error != HostError::kNone) {
      base_.close(below);
      return error;
    }
    File file;
    file.name = name.text;
    file.below = below;
    file.old_length = file.kept = file.length = length;
    known = files_.emplace(key, std::move(file)).first;
  } else if (access == Access::kReadWrite && known->second.below) {
    const HostError error = write_open_refusal(name, *known->second.below);
    if (error != HostError::kNone) return error;
  }
  ++known->second.handles;
  *handle = next_handle_++;
  open_[*handle] = Open{key, access};
  return HostError::kNone;
}

HostError CopyOnWriteFileSystem::create(const DosName& name) {
  const std::string key = key_of(name);
  if (files_.find(key) != files_.end()) return HostError::kNone;
  FileHandle below = -1;
  const HostError error = base_.open(name, Access::kRead, &below);
  if (error == HostError::kNone) base_.close(below);
  // An entry that exists under this name, whether or not it may be opened, is
  // not made anew; the open that follows meets what is in the way.
  if (error == HostError::kNone || error == HostError::kAccessDenied ||
      error == HostError::kLockViolation) {
    return HostError::kNone;
  }
  if (error != HostError::kFileNotFound) return error;
  // A link to nothing is an entry that exists: the run's create makes
  // nothing there, and its open meets the link again.
  if (error.detail == HostDetail::kDanglingLink) return HostError::kNone;
  // What would keep the run's create from making it (a folder this user may
  // not write into, one without room) is asked below.
  const HostError refused = base_.probe_create(name);
  if (refused != HostError::kNone) return refused;
  File file;
  file.name = name.text;
  file.created = true;
  mark_changed(file);
  files_.emplace(key, std::move(file));
  return HostError::kNone;
}

// Works through the range in stretches. With kept at 100 and a piece covering 10 to 19, reading 30
// bytes at 0 takes 0 to 9 from below, 10 to 19 from the piece and 20 to 29 from below again.
HostError CopyOnWriteFileSystem::read_file(File& file, std::uint64_t offset, char* buffer,
                                           std::size_t size, std::size_t* got) {
  *got = 0;
  if (offset >= file.length) return HostError::kNone;
  const std::uint64_t end = std::min<std::uint64_t>(file.length, offset + size);
  std::uint64_t at = offset;
  while (at < end) {
    char* into = buffer + (at - offset);
    // The written piece that holds `at`, or the next one after it.
    auto next = file.written.upper_bound(at);
    if (next != file.written.begin()) {
      const auto& [start, bytes] = *std::prev(next);
      if (at < start + bytes.size()) {
        const std::uint64_t stop = std::min<std::uint64_t>(end, start + bytes.size());
        std::copy_n(bytes.data() + (at - start), stop - at, into);
        at = stop;
        continue;
      }
    }
    const std::uint64_t gap_end = next == file.written.end() ? end : std::min(end, next->first);
    // Below's bytes where they still show, zeros beyond them (a file made
    // longer than the bytes written into it).
    const std::uint64_t from_below = at < file.kept ? std::min(gap_end, file.kept) : at;
    // A created file has kept at 0, so the loop does not run for it and its empty `below` is not
    // used.
    while (at < from_below) {
      std::size_t chunk = 0;
      const HostError error = base_.read(*file.below, at, buffer + (at - offset),
                                         static_cast<std::size_t>(from_below - at), &chunk);
      if (error != HostError::kNone) return error;
      if (chunk == 0) break;  // shorter below than it was: read as zeros
      at += chunk;
    }
    std::fill_n(buffer + (at - offset), gap_end - at, '\0');
    at = gap_end;
  }
  *got = static_cast<std::size_t>(end - offset);
  return HostError::kNone;
}

HostError CopyOnWriteFileSystem::read(FileHandle handle, std::uint64_t offset, char* buffer,
                                      std::size_t size, std::size_t* got) {
  *got = 0;
  File* file = file_of(handle);
  if (file == nullptr) return kUnknownHandle;
  return read_file(*file, offset, buffer, size, got);
}

HostError CopyOnWriteFileSystem::write(FileHandle handle, std::uint64_t offset, const char* data,
                                       std::size_t size, std::size_t* written) {
  *written = 0;
  Open* open = nullptr;
  File* file = file_of(handle, &open);
  if (file == nullptr) return kUnknownHandle;
  if (open->access != Access::kReadWrite) return kNotForWriting;
  *written = size;
  if (size == 0) return HostError::kNone;
  mark_changed(*file);

  // The new piece joins every piece it overlaps or touches.
  std::uint64_t start = offset;
  std::uint64_t end = offset + size;
  auto first = file->written.upper_bound(start);
  if (first != file->written.begin()) {
    auto before = std::prev(first);
    if (before->first + before->second.size() >= start) first = before;
  }
  auto last = first;
  while (last != file->written.end() && last->first <= end) ++last;
  if (first != last) {
    start = std::min(start, first->first);
    const auto& [final_start, final_bytes] = *std::prev(last);
    end = std::max(end, final_start + final_bytes.size());
  }
  std::string joined(static_cast<std::size_t>(end - start), '\0');
  for (auto it = first; it != last; ++it) {
    joined.replace(static_cast<std::size_t>(it->first - start), it->second.size(), it->second);
  }
  joined.replace(static_cast<std::size_t>(offset - start), size, data, size);
  file->written.erase(first, last);
  file->written.emplace(start, std::move(joined));
  file->length = std::max(file->length, offset + size);
  return HostError::kNone;
}

HostError CopyOnWriteFileSystem::length(FileHandle handle, std::uint64_t* length) {
  File* file = file_of(handle);
  if (file == nullptr) return kUnknownHandle;
  *length = file->length;
  return HostError::kNone;
}

HostError CopyOnWriteFileSystem::truncate(FileHandle handle, std::uint64_t length) {
  Open* open = nullptr;
  File* file = file_of(handle, &open);
  if (file == nullptr) return kUnknownHandle;
  if (open->access != Access::kReadWrite) return kNotForWriting;
  mark_changed(*file);
  file->kept = std::min(file->kept, length);
  // Pieces past the new end go; one across it is cut.
  auto it = file->written.lower_bound(length);
  file->written.erase(it, file->written.end());
  if (!file->written.empty()) {
    auto& [start, bytes] = *std::prev(file->written.end());
    if (start + bytes.size() > length) bytes.resize(static_cast<std::size_t>(length - start));
  }
  file->length = length;
  return HostError::kNone;
}

HostError CopyOnWriteFileSystem::sync(FileHandle handle) {
  return file_of(handle) == nullptr ? kUnknownHandle : HostError();
}

HostError CopyOnWriteFileSystem::lock(FileHandle handle, std::uint64_t offset,
                                      std::uint64_t length) {
  return probe_lock(handle, offset, length);
}

HostError CopyOnWriteFileSystem::probe_lock(FileHandle handle, std::uint64_t offset,
                                            std::uint64_t length) {
  const File* file = file_of(handle);
  if (file == nullptr) return kUnknownHandle;
  // A file the run made exists nowhere else: nobody else can hold it.
  if (!file->below) return HostError::kNone;
  return base_.probe_lock(*file->below, offset, length);
}

HostError CopyOnWriteFileSystem::probe_update(const DosName& name) {
  const auto known = files_.find(key_of(name));
  // A file the run made or changed is this layer's own: it may be written.
  if (known != files_.end() && (known->second.created || known->second.changed)) {
    return HostError::kNone;
  }
  return base_.probe_update(name);
}

HostError CopyOnWriteFileSystem::probe_create(const DosName& name) {
  if (files_.find(key_of(name)) != files_.end()) return HostError::kNone;
  return base_.probe_create(name);
}

HostError CopyOnWriteFileSystem::reserve(FileHandle handle, std::uint64_t, std::uint64_t) {
  return file_of(handle) == nullptr ? kUnknownHandle : HostError();
}

std::unique_ptr<FileMapping> CopyOnWriteFileSystem::map(FileHandle handle, std::uint64_t length) {
  const File* file = file_of(handle);
  // Only a file the run has not changed is the file below: its mapping is
  // handed through, so that the run reads it as the real run does.
  if (file == nullptr || !file->below || file->changed || length > file->kept) return nullptr;
  return base_.map(*file->below, length);
}

HostError CopyOnWriteFileSystem::sync_folder(const DosName&) { return HostError::kNone; }

HostError CopyOnWriteFileSystem::close(FileHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return kUnknownHandle;
  const std::string key = it->second.key;
  open_.erase(it);
  --files_.at(key).handles;
  forget_if_unchanged(key);
  return HostError::kNone;
}

std::vector<CopyOnWriteFileSystem::Change> CopyOnWriteFileSystem::changes() const {
  std::vector<std::pair<std::size_t, Change>> ordered;
  for (const auto& [key, file] : files_) {
    if (!file.changed) continue;
    Change change;
    change.key = key;
    change.name = file.name;
    change.tag = file.tag;
    change.created = file.created;
    change.old_length = file.old_length;
    change.length = file.length;
    change.kept = file.kept;
    change.written = file.written;
    ordered.emplace_back(file.order, std::move(change));
  }
  // files_ runs by key, so the order of change has to be restored; no two changed files share a
  // number.
  std::sort(ordered.begin(), ordered.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Change> result;
  for (auto& [order, change] : ordered) result.push_back(std::move(change));
  return result;
}

// Reads up to old_length rather than kept, so bytes that the run cut or overwrote come back too. A
// created file gives zeros.
std::optional<std::string> CopyOnWriteFileSystem::old_bytes(const Change& change,
                                                            std::uint64_t offset,
                                                            std::size_t size) {
  std::string bytes(size, '\0');
  const File& file = files_.at(change.key);
  if (file.below && offset < file.old_length) {
    std::size_t done = 0;
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, file.old_length - offset));
    while (done < wanted) {
      std::size_t got = 0;
      if (base_.read(*file.below, offset + done, bytes.data() + done, wanted - done, &got) !=
          HostError::kNone) {
        return std::nullopt;
      }
      if (got == 0) break;
      done += got;
    }
  }
  return bytes;
}

// Uses read_file directly, because the run may have no handle to the file left open.
std::optional<std::string> CopyOnWriteFileSystem::new_bytes(const Change& change,
                                                            std::uint64_t offset,
                                                            std::size_t size) {
  std::string bytes(size, '\0');
  std::size_t got = 0;
  if (read_file(files_.at(change.key), offset, bytes.data(), size, &got) != HostError::kNone) {
    return std::nullopt;
  }
  return bytes;  // zero bytes beyond the file's end
}

}  // namespace telvix
