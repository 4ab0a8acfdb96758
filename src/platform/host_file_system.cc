#include "platform/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/dos_component.h"
#include "platform/host_mapping.h"
#include "platform/system_call.h"

namespace telvix {
namespace {

using Components = std::vector<std::string>;

// The system calls whose errno this file turns into a HostError. Some errno
// values mean different things to different calls.
enum class HostCall {
  kOpen,
  kListFolder,    // opendir, looking for an entry by its matching name
  kCreate,        // open with O_CREAT | O_EXCL
  kCloseCreated,  // the close of a file just created, never written
  kRead,
  kWrite,
  kTruncate,
  kSync,
  kClose,
};
constexpr std::size_t kHostCalls = static_cast<std::size_t>(HostCall::kClose) + 1;

struct ErrnoRow {
  int number;
  HostError by_call[kHostCalls];
};

constexpr HostError kOk = HostError::kNone;
constexpr HostError kFile = HostError::kFileNotFound;
constexpr HostError kPath = HostError::kPathNotFound;
constexpr HostError kDeny = HostError::kAccessDenied;
constexpr HostError kFull = HostError::kDirectoryFull;
constexpr HostError kSpace = HostError::kNoSpace;
constexpr HostError kIo = HostError::kIoError;

// What each errno means to each call. Notes on the cells that stand out:
// - an existing file on create was made meanwhile by someone else: success;
// - ENOSPC on create is a full disk, or a full directory when no inode is
//   free (create() looks);
// - kSpace on write is a full disk that took what it could: a short count;
// - a device or a file opened for reading only cannot be cut (EINVAL);
// - sync of a device or a read-only mount keeps nothing to sync: success;
// - close releases the descriptor even when it is interrupted: success;
// - closing a new, empty file can lose nothing but to a failing device.
// clang-format off
constexpr ErrnoRow kErrnoTable[] = {
    // errno        open    list    create  created read    write   trunc   sync    close
    {ENOENT,       {kFile,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENOTDIR,      {kPath,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ELOOP,        {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENAMETOOLONG, {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EACCES,       {kDeny,  kDeny,  kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo}},
    {EPERM,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo}},
    {EISDIR,       {kDeny,  kIo,    kDeny,  kOk,    kDeny,  kIo,    kIo,    kIo,    kIo}},
    {EROFS,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kOk,    kIo}},
    {ETXTBSY,      {kDeny,  kIo,    kDeny,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EBADF,        {kIo,    kIo,    kIo,    kOk,    kDeny,  kDeny,  kDeny,  kIo,    kIo}},
    {EINVAL,       {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kDeny,  kOk,    kIo}},
    {ENOSPC,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace}},
    {EDQUOT,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace}},
    {EFBIG,        {kIo,    kIo,    kIo,    kOk,    kIo,    kSpace, kSpace, kIo,    kIo}},
    {EMLINK,       {kIo,    kIo,    kFull,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EEXIST,       {kIo,    kIo,    kOk,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EINTR,        {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kOk}},
    {EIO,          {kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
};
constexpr ErrnoRow kAnyOtherErrno =
    {0,            {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo}};
// clang-format on

HostError host_error(HostCall call, int number) {
  const auto column = static_cast<std::size_t>(call);
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.number == number) return row.by_call[column];
  }
  return kAnyOtherErrno.by_call[column];
}

// The folder names of an absolute host path. With `resolve_dots`, "." and ".."
// are resolved; without, a path that holds them is refused.
std::optional<Components> split_absolute(const std::string& path, bool resolve_dots) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  Components components;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;
    if (component == "." || component == "..") {
      if (!resolve_dots) return std::nullopt;
      if (component == ".." && !components.empty()) components.pop_back();
      continue;
    }
    components.push_back(std::move(component));
  }
  return components;
}

std::string join_absolute(const Components& components) {
  if (components.empty()) return "/";
  std::string path;
  for (const std::string& component : components) path += "/" + component;
  return path;
}

std::string child_path(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parent_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The host's own spelling of an existing path (symbolic links resolved), so
// that the working directory and the mapped folders compare alike; the path
// as given when it cannot be resolved.
std::string canonical(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string result(resolved);
  ::free(resolved);
  return result;
}

bool is_folder(int folder_fd, const char* name, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_UNKNOWN && type != DT_LNK) return false;
  struct stat st {};
  return ::fstatat(folder_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The host entry of `folder` that stands for the DOS component `wanted`
// (nullopt in *found when there is none). Where several entries match, the
// choice is fixed: an entry spelled exactly as the normalised name first, then
// one equal to it but for letter case, then one whose own 8.3 form is the name;
// among entries of the same kind of match, the first in the byte order of the
// host names. A folder on the path is looked for among the folders only, so a
// file never hides a folder that matches less closely.
HostError find_entry(const std::string& folder, const std::string& wanted, bool want_folder,
                     std::optional<std::string>* found) {
  *found = std::nullopt;
  struct stat st {};
  if (::stat(child_path(folder, wanted).c_str(), &st) == 0 &&
      (!want_folder || S_ISDIR(st.st_mode))) {
    *found = wanted;
    return HostError::kNone;
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return host_error(HostCall::kListFolder, errno);
  constexpr int kNoMatch = 3;
  int best_rank = kNoMatch;
  std::string best;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string host(entry->d_name);
    if (host == "." || host == "..") continue;
    int rank;
    if (host == wanted) {
      rank = 0;
    } else if (fold_letters(host) == wanted) {
      rank = 1;
    } else if (normalise_component(host) == wanted) {
      rank = 2;
    } else {
      continue;
    }
    if (rank > best_rank || (rank == best_rank && host >= best)) continue;
    if (want_folder && !is_folder(::dirfd(dir), entry->d_name, entry->d_type)) continue;
    best_rank = rank;
    best = host;
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) return HostError::kIoError;
  if (best_rank != kNoMatch) *found = best;
  return HostError::kNone;
}

// Whether an opened file may be used in the way asked for.
HostError check_opened(int fd, FileSystem::Access access) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return HostError::kIoError;
  if (S_ISDIR(st.st_mode)) return HostError::kAccessDenied;
  // Tests and many installations run as root, whom the permission bits do not
  // stop. A file without any write permission bit is taken as read-only all
  // the same, the way DOS honours its read-only attribute for everyone.
  if (access == FileSystem::Access::kReadWrite && (st.st_mode & 0222) == 0) {
    return HostError::kAccessDenied;
  }
  // TELVIX takes no lock itself but respects another program's byte-range
  // locks: a write lock is in the way of reading, any lock in the way of
  // reading and writing.
  struct flock lock {};
  lock.l_type = static_cast<short>(access == FileSystem::Access::kRead ? F_RDLCK : F_WRLCK);
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
    return HostError::kLockViolation;
  }
  return HostError::kNone;
}

bool has_free_inode(const std::string& folder) {
  struct statvfs fs {};
  return ::statvfs(folder.c_str(), &fs) != 0 || fs.f_files == 0 || fs.f_ffree != 0;
}

bool offset_fits(std::uint64_t offset, std::size_t size) {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  return offset <= kMaxOffset && size <= kMaxOffset - offset;
}

// Reads the TELVIX_DRIVES setting: "LETTER=/folder" items separated by
// semicolons, letters in either case, empty items ignored.
bool parse_drives(const std::string& setting, std::map<char, std::string>* drives,
                  std::string* problem) {
  std::size_t start = 0;
  while (start <= setting.size()) {
    std::size_t end = setting.find(';', start);
    if (end == std::string::npos) end = setting.size();
    const std::string item = setting.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const char letter = fold_letter(item.front());
    if (item.size() < 2 || item[1] != '=' || letter < 'A' || letter > 'Z') {
      *problem = "\"" + item + "\" is not a drive letter, \"=\" and a folder";
      return false;
    }
    const std::optional<Components> folder = split_absolute(item.substr(2), false);
    if (!folder) {
      *problem = "\"" + item + "\": the folder must be an absolute path without \".\" or \"..\"";
      return false;
    }
    if (drives->count(letter) != 0) {
      *problem = std::string("drive ") + letter + " is mapped twice";
      return false;
    }
    (*drives)[letter] = canonical(join_absolute(*folder));
  }
  if (drives->empty()) {
    *problem = "the setting maps no drive";
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<HostFileSystem> HostFileSystem::create(const std::string& drives_setting,
                                                       const std::string& working_directory,
                                                       std::string* problem) {
  std::string ignored;
  if (problem == nullptr) problem = &ignored;
  const std::optional<Components> cwd = split_absolute(canonical(working_directory), true);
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
  if (!parse_drives(drives_setting, &fs->drives_, problem)) {
    *problem = std::string(kDrivesSettingName) + ": " + *problem;
    return nullptr;
  }

  // The current drive is the one whose folder holds the working directory: the
  // deepest such folder, and of drives mapped to the same folder the first
  // letter. When none holds it, names without a drive letter go to the host's
  // own tree (drive 0), as without a mapping.
  bool found = false;
  std::size_t depth = 0;
  for (const auto& [letter, folder] : fs->drives_) {
    const Components root = split_absolute(folder, true).value_or(Components{});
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

std::string HostFileSystem::process_working_directory() {
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // "" (which create() refuses) when the working directory is gone or unreadable.
    if (errno != ERANGE) return "";
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

HostFileSystem::~HostFileSystem() {
  for (int fd : handles_) ::close(fd);
}

char HostFileSystem::current_drive() const { return current_drive_; }

std::optional<std::vector<std::string>> HostFileSystem::current_directory(char drive) const {
  if (drives_.count(drive) == 0) return std::nullopt;
  if (drive == current_drive_) return current_components_;
  return Components{};
}

HostError HostFileSystem::resolve(const DosName& name, std::string* path) const {
  const auto root = drives_.find(name.drive);
  if (root == drives_.end()) return HostError::kPathNotFound;
  std::string current = root->second;
  const std::size_t count = name.components.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& component = name.components[i];
    // Only plain names: nothing may lead the walk out of the drive's tree.
    // Symbolic links inside the tree are the sysop's own and are followed.
    if (component.empty() || component == "." || component == ".." ||
        component.find('/') != std::string::npos || component.find('\0') != std::string::npos) {
      return HostError::kPathNotFound;
    }
    // The working directory's folders are the host's own names.
    if (i < name.host_components) {
      current = child_path(current, component);
      continue;
    }
    const bool last = i + 1 == count;
    std::optional<std::string> entry;
    const HostError error = find_entry(current, component, !last, &entry);
    if (error != HostError::kNone) return error;
    if (!entry) {
      if (!last) return HostError::kPathNotFound;
      *path = child_path(current, component);
      return HostError::kFileNotFound;
    }
    current = child_path(current, *entry);
  }
  *path = current;
  return HostError::kNone;
}

std::optional<std::string> HostFileSystem::host_path(const DosName& name) const {
  if (name.null_device) return std::string("/dev/null");
  std::string path;
  const HostError error = resolve(name, &path);
  if (error != HostError::kNone && error != HostError::kFileNotFound) return std::nullopt;
  return path;
}

bool HostFileSystem::owns(FileHandle handle) const {
  return std::find(handles_.begin(), handles_.end(), handle) != handles_.end();
}

HostError HostFileSystem::open(const DosName& name, Access access, FileHandle* handle) {
  std::string path = "/dev/null";
  if (!name.null_device) {
    const HostError error = resolve(name, &path);
    if (error != HostError::kNone) return error;
  }
  const int flags = (access == Access::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NOCTTY;
  const int fd = retry_on_interrupt([&] { return ::open(path.c_str(), flags); });
  if (fd < 0) return host_error(HostCall::kOpen, errno);
  const HostError refusal = check_opened(fd, access);
  if (refusal != HostError::kNone) {
    ::close(fd);
    return refusal;
  }
  handles_.push_back(fd);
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
    if (cause == ENOSPC && !has_free_inode(parent_path(path))) return HostError::kDirectoryFull;
    return host_error(HostCall::kCreate, cause);
  }
  if (::close(fd) != 0) return host_error(HostCall::kCloseCreated, errno);
  return HostError::kNone;
}

HostError HostFileSystem::read(FileHandle handle, std::uint64_t offset, char* buffer,
                               std::size_t size, std::size_t* got) {
  *got = 0;
  if (!owns(handle) || !offset_fits(offset, size)) return HostError::kIoError;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = retry_on_interrupt([&] {
      return ::pread(handle, buffer + done, size - done, static_cast<off_t>(offset + done));
    });
    if (n < 0) {
      *got = done;
      return host_error(HostCall::kRead, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *got = done;
  return HostError::kNone;
}

HostError HostFileSystem::write(FileHandle handle, std::uint64_t offset, const char* data,
                                std::size_t size, std::size_t* written) {
  *written = 0;
  if (!owns(handle) || !offset_fits(offset, size)) return HostError::kIoError;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = retry_on_interrupt([&] {
      return ::pwrite(handle, data + done, size - done, static_cast<off_t>(offset + done));
    });
    if (n < 0) {
      const HostError error = host_error(HostCall::kWrite, errno);
      // A full disk takes what it can, as under DOS: the short count says so.
      if (error == HostError::kNoSpace) break;
      *written = done;
      return error;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  *written = done;
  return HostError::kNone;
}

HostError HostFileSystem::length(FileHandle handle, std::uint64_t* length) {
  *length = 0;
  if (!owns(handle)) return HostError::kIoError;
  struct stat st {};
  if (::fstat(handle, &st) != 0) return HostError::kIoError;
  *length = static_cast<std::uint64_t>(st.st_size);
  return HostError::kNone;
}

HostError HostFileSystem::truncate(FileHandle handle, std::uint64_t length) {
  if (!owns(handle) || !offset_fits(length, 0)) return HostError::kIoError;
  if (retry_on_interrupt([&] { return ::ftruncate(handle, static_cast<off_t>(length)); }) == 0) {
    return HostError::kNone;
  }
  return host_error(HostCall::kTruncate, errno);
}

HostError HostFileSystem::sync(FileHandle handle) {
  if (!owns(handle)) return HostError::kIoError;
  // Not repeated when interrupted: a failed sync may already have dropped the
  // pages it could not write, and a second one would then report success.
  if (::fsync(handle) == 0) return HostError::kNone;
  return host_error(HostCall::kSync, errno);
}

HostError HostFileSystem::close(FileHandle handle) {
  const auto it = std::find(handles_.begin(), handles_.end(), handle);
  if (it == handles_.end()) return HostError::kIoError;
  handles_.erase(it);
  // Linux releases the descriptor even when close fails, so it is never retried.
  if (::close(handle) == 0) return HostError::kNone;
  return host_error(HostCall::kClose, errno);
}

std::unique_ptr<FileMapping> HostFileSystem::map(FileHandle handle, std::uint64_t length) {
  if (!owns(handle)) return nullptr;
  return map_host_file(handle, length);
}

}  // namespace telvix
