#include "platform/host_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "dos/path_text.h"
#include "platform/host_errno_table.h"
#include "platform/host_lock_wait.h"
#include "platform/host_mapping.h"
#include "platform/host_name_matching.h"
#include "platform/host_path.h"
#include "platform/host_settings.h"
#include "platform/system_call.h"

namespace telvix {
namespace {

// Whether an opened file may be used in the way asked for. Only a regular
// file is: a FIFO, a socket or a device could hang a read or swallow a record.
HostError check_opened(int fd, FileSystem::Access access, std::chrono::milliseconds lock_wait) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return HostError(HostError::kIoError, errno);
  if (!S_ISREG(st.st_mode)) {
    return HostError(HostError::kAccessDenied, 0,
                     S_ISDIR(st.st_mode) ? HostDetail::kFolder : HostDetail::kNotRegularFile);
  }
  // Tests and many installations run as root, whom the permission bits do not
  // stop. A file without any write permission bit is taken as read-only all
  // the same, the way DOS honours its read-only attribute for everyone.
  if (access == FileSystem::Access::kReadWrite && (st.st_mode & 0222) == 0) {
    return HostError(HostError::kAccessDenied, 0, HostDetail::kReadOnlyFile);
  }
  return waiting_out_locks(lock_wait, [&] { return lock_in_the_way(fd, access); });
}

bool has_free_inode(const std::string& folder) {
  struct statvfs fs {};
  return ::statvfs(folder.c_str(), &fs) != 0 || fs.f_files == 0 || fs.f_ffree != 0;
}

// Only plain names: nothing may lead the walk out of the drive's tree.
// Symbolic links inside the tree are the sysop's own and are followed.
bool is_plain_name(const std::string& component) {
  return !component.empty() && component != "." && component != ".." &&
         component.find('/') == std::string::npos && component.find('\0') == std::string::npos;
}

bool offset_fits(std::uint64_t offset, std::uint64_t size) {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  return offset <= kMaxOffset && size <= kMaxOffset - offset;
}

// The error of a call on a handle this file system does not hold, or at a
// position past what the host's file positions take.
constexpr HostError kUnknownHandle(HostError::kIoError, 0, HostDetail::kUnknownHandle);
constexpr HostError kPositionTooLarge(HostError::kIoError, 0, HostDetail::kPositionTooLarge);

// Whether the entry at `path` is a symbolic link, one that open() found
// leading nowhere.
bool is_symbolic_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Reads or writes `size` bytes, calling `transfer` (one pread or pwrite of
// the bytes from `done` on) until all are moved, for one call may move fewer
// than asked. It stops early when a call moves nothing (when reading: the end
// of the file) or fails; `*moved` counts the bytes moved either way.
template <typename Transfer>
HostError transfer_all(HostCall call, std::size_t size, std::size_t* moved, Transfer transfer) {
  *moved = 0;
  while (*moved < size) {
    const ssize_t n = retry_on_interrupt([&] { return transfer(*moved); });
    if (n < 0) return host_error(call, errno);
    if (n == 0) break;
    *moved += static_cast<std::size_t>(n);
  }
  return HostError::kNone;
}

}  // namespace

std::unique_ptr<HostFileSystem> HostFileSystem::create(const std::string& drives_setting,
                                                       const std::string& working_directory,
                                                       std::string* problem) {
  std::string ignored;
  if (problem == nullptr) problem = &ignored;
  // With drives mapped, the working directory is compared with their folders,
  // so it is put into the host's own spelling first, as they are. Without a
  // mapping it is taken as given: getcwd already spells it the host's way.
  const std::optional<PathComponents> cwd = split_absolute(
      drives_setting.empty() ? working_directory : canonical(working_directory), true);
  if (!cwd) {
    *problem = "the working directory \"" + working_directory + "\" cannot be used";
    return nullptr;
  }
  std::unique_ptr<HostFileSystem> fs(new HostFileSystem());
  fs->working_directory_ = join_absolute(*cwd);
  if (drives_setting.empty()) {
    fs->drives_['C'] = "/";
    fs->current_drive_ = 'C';
    fs->current_components_ = *cwd;
    return fs;
  }
  if (!read_drives_setting(drives_setting, &fs->drives_, problem)) {
    *problem = std::string(kDrivesSettingName) + ": " + *problem;
    return nullptr;
  }
  fs->drives_mapped_ = true;
  for (const auto& [letter, folder] : fs->drives_) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) fs->drive_folders_.emplace_back(st.st_dev, st.st_ino);
  }

  // The current drive is the one whose folder holds the working directory: the
  // deepest such folder, and of drives mapped to the same folder the first
  // letter. When none holds it, names without a drive letter go to the host's
  // own tree (drive 0), as without a mapping.
  bool found = false;
  std::size_t depth = 0;
  for (const auto& [letter, folder] : fs->drives_) {
    const PathComponents root = split_absolute(folder, true).value_or(PathComponents{});
    if (root.size() > cwd->size() || !std::equal(root.begin(), root.end(), cwd->begin())) {
      continue;
    }
    if (!found || root.size() > depth) {
      found = true;
      depth = root.size();
      fs->current_drive_ = letter;
    }
  }
  if (found) {
    fs->current_components_.assign(cwd->begin() + static_cast<std::ptrdiff_t>(depth), cwd->end());
  } else {
    fs->current_drive_ = 0;
    fs->drives_[0] = "/";
    fs->current_components_ = *cwd;
  }
  return fs;
}

std::optional<std::string> HostFileSystem::process_working_directory(std::string* problem) {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // The kernel answers ENOENT for a folder removed while a process stood in it.
    *problem = errno == ENOENT
                   ? "the working directory was removed; change to the mailer folder and run "
                     "telvix there"
                   : std::string("the working directory cannot be found: ") + std::strerror(errno);
    return std::nullopt;
  }
  return std::string(buffer.data());
}

HostFileSystem::~HostFileSystem() {
  for (const Handle& handle : handles_) ::close(handle.fd);
}

char HostFileSystem::current_drive() const { return current_drive_; }

std::optional<std::vector<std::string>> HostFileSystem::current_directory(char drive) const {
  if (drives_.count(drive) == 0) return std::nullopt;
  if (drive == current_drive_) return current_components_;
  return PathComponents{};
}

void HostFileSystem::set_message_sink(std::function<void(const std::string& line)> sink) {
  message_sink_ = std::move(sink);
}

bool HostFileSystem::is_drive_folder(const std::string& path) const {
  if (drive_folders_.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const std::pair<std::uint64_t, std::uint64_t> identity(st.st_dev, st.st_ino);
  return std::find(drive_folders_.begin(), drive_folders_.end(), identity) != drive_folders_.end();
}

HostError HostFileSystem::resolve_folder(const DosName& name, bool tell_clash, std::string* folder,
                                         bool* shown) const {
  const auto root = drives_.find(name.drive);
  if (root == drives_.end()) {
    return HostError(HostError::kPathNotFound, 0, HostDetail::kNoSuchDrive);
  }
  std::string current = root->second;
  // Whether the walk is inside a folder that an emulator shows: from the root
  // of a mapped drive on, or from where a walk through the host's own tree
  // enters a drive folder.
  bool inside = drives_mapped_ && name.drive != 0;
  const std::size_t folders = name.components.empty() ? 0 : name.components.size() - 1;
  for (std::size_t i = 0; i < folders; ++i) {
    const std::string& component = name.components[i];
    if (!is_plain_name(component)) return HostError::kPathNotFound;
    std::optional<std::string> entry;
    if (i < name.host_components) {
      // The working directory's folders are the host's own names.
      entry = component;
    } else {
      std::vector<std::string> clash;
      const HostError error = inside ? find_shown_entry(current, component, true, &entry, &clash)
                                     : find_entry(current, component, true, &entry);
      if (error == HostError::kNameClash && tell_clash && message_sink_) {
        message_sink_(clash_line(dos_path_text(name.drive, name.components, i + 1), clash));
      }
      if (error != HostError::kNone) return error;
      if (!entry) return HostError::kPathNotFound;
    }
    current = child_path(current, *entry);
    inside = inside || is_drive_folder(current);
  }
  *folder = current;
  *shown = inside;
  return HostError::kNone;
}

HostError HostFileSystem::resolve(const DosName& name, std::string* path, bool tell_clash) const {
  std::string folder;
  bool shown = false;
  const HostError walked = resolve_folder(name, tell_clash, &folder, &shown);
  if (walked != HostError::kNone) return walked;
  if (name.components.empty()) {
    *path = folder;
    return HostError::kNone;
  }
  const std::size_t last = name.components.size() - 1;
  const std::string& component = name.components[last];
  if (!is_plain_name(component)) return HostError::kPathNotFound;
  if (last < name.host_components) {
    *path = child_path(folder, component);
    return HostError::kNone;
  }
  std::optional<std::string> entry;
  std::vector<std::string> clash;
  const HostError error = shown ? find_shown_entry(folder, component, false, &entry, &clash)
                                : find_entry(folder, component, false, &entry);
  if (error == HostError::kNameClash && tell_clash && message_sink_) {
    message_sink_(clash_line(dos_path_text(name.drive, name.components, last + 1), clash));
  }
  if (error != HostError::kNone) return error;
  *path = child_path(folder, entry.value_or(component));
  return entry ? HostError::kNone : HostError::kFileNotFound;
}

bool HostFileSystem::shows_devices(const DosName& name) const {
  if (!drives_mapped_) return false;
  if (name.drive != 0) return true;
  std::string folder;
  bool shown = false;
  return resolve_folder(name, false, &folder, &shown) == HostError::kNone && shown;
}

bool HostFileSystem::maps_drives() const { return drives_mapped_; }

std::optional<HostLocation> HostFileSystem::locate(const DosName& name) const {
  if (name.null_device) return std::nullopt;
  HostLocation location;
  // A clash was told when the file was opened.
  const HostError error = resolve(name, &location.path, false);
  location.exists = error == HostError::kNone;
  location.folder_found = location.exists || error == HostError::kFileNotFound;
  if (!location.folder_found) {
    // Where the walk stopped, the name is spelled as DOS spells it below the
    // drive's folder.
    const auto root = drives_.find(name.drive);
    if (root == drives_.end()) return std::nullopt;
    location.path = root->second;
    for (const std::string& component : name.components) {
      location.path = child_path(location.path, component);
    }
  }
  // Relative to the working directory when inside it (but not to the root,
  // which would make every path relative).
  location.shown = location.path;
  const std::string inside = working_directory_ + "/";
  if (working_directory_ != "/" && location.path.starts_with(inside)) {
    location.shown = location.path.substr(inside.size());
  }
  return location;
}

std::optional<std::string> HostFileSystem::host_path(const DosName& name, bool tell_clash) const {
  if (name.null_device) return std::string("/dev/null");
  std::string path;
  const HostError error = resolve(name, &path, tell_clash);
  if (error != HostError::kNone && error != HostError::kFileNotFound) return std::nullopt;
  return path;
}

std::vector<HostFileSystem::Handle>::iterator HostFileSystem::handle_of(FileHandle handle) {
  return std::find_if(handles_.begin(), handles_.end(),
                      [&](const Handle& held) { return held.fd == handle; });
}

bool HostFileSystem::owns(FileHandle handle) const {
  return std::any_of(handles_.begin(), handles_.end(),
                     [&](const Handle& held) { return held.fd == handle; });
}

HostError HostFileSystem::open(const DosName& name, Access access, FileHandle* handle) {
  std::string path = "/dev/null";
  if (!name.null_device) {
    const HostError error = resolve(name, &path);
    if (error != HostError::kNone) return error;
  }
  // Without blocking, so that a FIFO without a writer cannot hold the open up
  // before the check below refuses it. A lease that another program holds on
  // the file (EAGAIN) is waited out like a lock: the open asks it to let go.
  const int flags =
      (access == Access::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  HostError opened = waiting_out_locks(lock_wait_, [&] {
    fd = retry_on_interrupt([&] { return ::open(path.c_str(), flags); });
    return fd >= 0 ? HostError() : host_error(HostCall::kOpen, errno);
  });
  // The entry is there, but open() found nothing behind it: a link to nothing.
  if (opened == HostError::kFileNotFound && is_symbolic_link(path)) {
    opened.detail = HostDetail::kDanglingLink;
  }
  if (opened != HostError::kNone) return opened;
  if (!name.null_device) {
    const HostError refusal = check_opened(fd, access, lock_wait_);
    if (refusal != HostError::kNone) {
      ::close(fd);
      return refusal;
    }
  }
  handles_.push_back(Handle{fd, access == Access::kReadWrite});
  *handle = fd;
  return HostError::kNone;
}

HostError HostFileSystem::create(const DosName& name) {
  if (name.null_device) return HostError::kNone;
  std::string path;
  const HostError error = resolve(name, &path);
  // An entry that matches already exists under some spelling: nothing to make.
  if (error == HostError::kNone) return HostError::kNone;
  if (error != HostError::kFileNotFound) return error;
  const int fd = retry_on_interrupt([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  });
  if (fd < 0) {
    const int cause = errno;
    // A Linux folder has no fixed number of entries; what comes closest to a
    // full DOS directory is a file system without a free inode. No room for
    // data is a full disk.
    if (cause == ENOSPC && !has_free_inode(parent_path(path))) {
      return HostError(HostError::kDirectoryFull, cause, HostDetail::kNoFreeEntry);
    }
    return host_error(HostCall::kCreate, cause);
  }
  if (::close(fd) != 0) return host_error(HostCall::kCloseCreated, errno);
  return HostError::kNone;
}

HostError HostFileSystem::read(FileHandle handle, std::uint64_t offset, char* buffer,
                               std::size_t size, std::size_t* got) {
  *got = 0;
  if (!owns(handle)) return kUnknownHandle;
  if (!offset_fits(offset, size)) return kPositionTooLarge;
  return transfer_all(HostCall::kRead, size, got, [&](std::size_t done) {
    return ::pread(handle, buffer + done, size - done, static_cast<off_t>(offset + done));
  });
}

HostError HostFileSystem::write(FileHandle handle, std::uint64_t offset, const char* data,
                                std::size_t size, std::size_t* written) {
  *written = 0;
  if (!owns(handle)) return kUnknownHandle;
  if (!offset_fits(offset, size)) return kPositionTooLarge;
  const HostError error = transfer_all(HostCall::kWrite, size, written, [&](std::size_t done) {
    return ::pwrite(handle, data + done, size - done, static_cast<off_t>(offset + done));
  });
  // A full disk takes what it can, as under DOS: the short count tells, and
  // the errno beside it says why the write stopped.
  if (error == HostError::kNoSpace) {
    return HostError(HostError::kNone, error.errno_value, error.detail);
  }
  return error;
}

HostError HostFileSystem::length(FileHandle handle, std::uint64_t* length) {
  *length = 0;
  if (!owns(handle)) return kUnknownHandle;
  struct stat st {};
  if (::fstat(handle, &st) != 0) return HostError(HostError::kIoError, errno);
  *length = static_cast<std::uint64_t>(st.st_size);
  return HostError::kNone;
}

HostError HostFileSystem::truncate(FileHandle handle, std::uint64_t length) {
  if (!owns(handle)) return kUnknownHandle;
  if (!offset_fits(length, 0)) return kPositionTooLarge;
  if (retry_on_interrupt([&] { return ::ftruncate(handle, static_cast<off_t>(length)); }) == 0) {
    return HostError::kNone;
  }
  return host_error(HostCall::kTruncate, errno);
}

HostError HostFileSystem::sync(FileHandle handle) {
  if (!owns(handle)) return kUnknownHandle;
  // Not repeated when interrupted: a failed sync may already have dropped the
  // pages it could not write, and a second one would then report success.
  if (::fsync(handle) == 0) return HostError::kNone;
  return host_error(HostCall::kSync, errno);
}

HostError HostFileSystem::close(FileHandle handle) {
  const auto it = handle_of(handle);
  if (it == handles_.end()) return kUnknownHandle;
  // Linux releases the descriptor even when close fails, so it is never
  // retried. A file open for writing keeps a second descriptor of the same
  // open file over the close: its locks stay held until both are gone, and a
  // failed close gets the handle back from it.
  int spare = -1;
  if (it->read_write && !it->close_failed) spare = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
  if (::close(handle) == 0) {
    if (spare >= 0) ::close(spare);
    handles_.erase(it);
    return HostError::kNone;
  }
  const HostError error = host_error(HostCall::kClose, errno);
  if (error == HostError::kNone || spare < 0 || ::dup3(spare, handle, O_CLOEXEC) != handle) {
    if (spare >= 0) ::close(spare);
    handles_.erase(it);
    return error;
  }
  ::close(spare);
  it->close_failed = true;
  return error;
}

HostError HostFileSystem::lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) {
  if (!owns(handle)) return kUnknownHandle;
  if (!offset_fits(offset, length)) return kPositionTooLarge;
  // An open file description's lock: other programs' POSIX locks and open-file
  // locks both conflict with it, and it belongs to this open of the file
  // alone, so that nothing else in the process can drop it.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(length);
  return waiting_out_locks(lock_wait_, [&] {
    if (retry_on_interrupt([&] { return ::fcntl(handle, F_OFD_SETLK, &lock); }) == 0) {
      return HostError();
    }
    return host_error(HostCall::kLock, errno);
  });
}

HostError HostFileSystem::probe_lock(FileHandle handle, std::uint64_t offset,
                                     std::uint64_t length) {
  if (!owns(handle)) return kUnknownHandle;
  if (!offset_fits(offset, length)) return kPositionTooLarge;
  return lock_in_the_way(handle, offset, length);
}

HostError HostFileSystem::probe_create(const DosName& name) {
  if (name.null_device) return HostError();
  std::string path;
  const HostError error = resolve(name, &path);
  if (error == HostError::kNone) return HostError();
  if (error != HostError::kFileNotFound) return error;
  // What the open with O_CREAT would meet in the folder: permissions (or a
  // read-only mount) that keep this user from adding an entry, or no entry
  // left to add.
  const std::string folder = parent_path(path);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return host_error(HostCall::kCreate, errno);
  }
  if (!has_free_inode(folder)) {
    return HostError(HostError::kDirectoryFull, ENOSPC, HostDetail::kNoFreeEntry);
  }
  return HostError();
}

HostError HostFileSystem::probe_update(const DosName& name) {
  if (name.null_device) return HostError();
  std::string path;
  const HostError error = resolve(name, &path);
  if (error != HostError::kNone) return error;
  // What the open with O_RDWR, and the look at what it opened, would say.
  if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    return host_error(HostCall::kOpen, errno);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    return HostError(HostError::kAccessDenied, 0, HostDetail::kReadOnlyFile);
  }
  return HostError();
}

HostError HostFileSystem::reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) {
  if (!owns(handle)) return kUnknownHandle;
  if (!offset_fits(offset, length)) return kPositionTooLarge;
  if (length == 0) return HostError::kNone;
  if (retry_on_interrupt([&] {
        return ::fallocate(handle, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                           static_cast<off_t>(length));
      }) == 0) {
    return HostError::kNone;
  }
  return host_error(HostCall::kReserve, errno);
}

HostError HostFileSystem::sync_folder(const DosName& name) {
  if (name.null_device) return HostError::kNone;
  std::string path;
  const HostError error = resolve(name, &path);
  if (error != HostError::kNone && error != HostError::kFileNotFound) return error;
  const std::string folder = parent_path(path);
  const int fd = retry_on_interrupt(
      [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY); });
  if (fd < 0) return host_error(HostCall::kSyncFolder, errno);
  HostError result = HostError::kNone;
  if (::fsync(fd) != 0) result = host_error(HostCall::kSyncFolder, errno);
  ::close(fd);  // only read: nothing is lost when its release fails
  return result;
}

std::unique_ptr<FileMapping> HostFileSystem::map(FileHandle handle, std::uint64_t length) {
  if (!owns(handle)) return nullptr;
  return map_host_file(handle, length);
}

}  // namespace telvix
