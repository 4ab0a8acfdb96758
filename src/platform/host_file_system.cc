#include "platform/host_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "dos/letter_case.h"
#include "dos/name_component.h"
#include "dos/path_text.h"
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
  kLock,        // fcntl F_OFD_SETLK
  kReserve,     // fallocate, keeping the size
  kSyncFolder,  // opening a file's folder and syncing it
};
constexpr std::size_t kHostCalls = static_cast<std::size_t>(HostCall::kSyncFolder) + 1;

struct ErrnoRow {
  int number;
  HostError by_call[kHostCalls];
};

constexpr HostError kOk = HostError::kNone;
constexpr HostError kFile = HostError::kFileNotFound;
constexpr HostError kPath = HostError::kPathNotFound;
constexpr HostError kDeny = HostError::kAccessDenied;
constexpr HostError kHeld = HostError::kLockViolation;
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
// - closing a new, empty file can lose nothing but to a failing device;
// - EAGAIN on open is a lease that another program holds on the file; on a
//   lock, like EACCES, a lock that another program holds;
// - a file system that cannot reserve room (or that refuses the mode) makes
//   the write find out: success;
// - a folder that cannot be read, or a file system whose folders cannot be
//   synced, keeps the entry as well as it can: success.
// clang-format off
constexpr ErrnoRow kErrnoTable[] = {
    // errno        open    list    create  created read    write   trunc   sync    close   lock    reserve folder
    {ENOENT,       {kFile,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENOTDIR,      {kPath,  kPath,  kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ELOOP,        {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENAMETOOLONG, {kPath,  kIo,    kPath,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EACCES,       {kDeny,  kDeny,  kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo,    kHeld,  kDeny,  kOk}},
    {EPERM,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kIo,    kIo,    kIo,    kDeny,  kOk}},
    {EISDIR,       {kDeny,  kIo,    kDeny,  kOk,    kDeny,  kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EROFS,        {kDeny,  kIo,    kDeny,  kOk,    kIo,    kDeny,  kDeny,  kOk,    kIo,    kIo,    kDeny,  kOk}},
    {ETXTBSY,      {kDeny,  kIo,    kDeny,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kDeny,  kIo}},
    {ENXIO,        {kDeny,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {ENODEV,       {kDeny,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo}},
    {EBADF,        {kIo,    kIo,    kIo,    kOk,    kDeny,  kDeny,  kDeny,  kIo,    kIo,    kDeny,  kDeny,  kIo}},
    {EINVAL,       {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kDeny,  kOk,    kIo,    kIo,    kOk,    kOk}},
    {ENOSPC,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace, kIo,    kSpace, kSpace}},
    {EDQUOT,       {kSpace, kIo,    kSpace, kOk,    kIo,    kSpace, kIo,    kSpace, kSpace, kIo,    kSpace, kSpace}},
    {EFBIG,        {kIo,    kIo,    kIo,    kOk,    kIo,    kSpace, kSpace, kIo,    kIo,    kIo,    kSpace, kIo}},
    {EMLINK,       {kIo,    kIo,    kFull,  kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EEXIST,       {kIo,    kIo,    kOk,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
    {EINTR,        {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo}},
    {EAGAIN,       {kHeld,  kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kHeld,  kIo,    kIo}},
    {EOPNOTSUPP,   {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kOk}},
    {ENOSYS,       {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kOk,    kIo}},
    {EIO,          {kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}},
};
constexpr ErrnoRow kAnyOtherErrno =
    {0,            {kIo,    kIo,    kIo,    kOk,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo,    kIo}};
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
  // errno is cleared before each readdir: only its own failure may count, not
  // that of a look at an entry (a link to nothing, say).
  for (errno = 0; const dirent* entry = ::readdir(dir); errno = 0) {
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

// The host entry of `folder`, a folder that a DOS emulator shows, that stands
// for the DOS component `wanted`: the one entry whose name equals it but for
// letter case (nullopt in *found when there is none, or when a folder is
// wanted and it is none). Entries of every kind count, for the emulator takes
// the name for whichever it meets. Two or more: kNameClash, with their names
// in byte order in *clash.
HostError find_shown_entry(const std::string& folder, const std::string& wanted, bool want_folder,
                           std::optional<std::string>* found, std::vector<std::string>* clash) {
  *found = std::nullopt;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return host_error(HostCall::kListFolder, errno);
  std::vector<std::string> matches;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string host(entry->d_name);
    if (fold_letters(host) == wanted) matches.push_back(std::move(host));
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) return HostError::kIoError;
  if (matches.size() > 1) {
    std::sort(matches.begin(), matches.end());
    *clash = std::move(matches);
    return HostError::kNameClash;
  }
  if (matches.empty()) return HostError::kNone;
  struct stat st {};
  if (want_folder &&
      (::stat(child_path(folder, matches.front()).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    return HostError::kNone;
  }
  *found = matches.front();
  return HostError::kNone;
}

// "C:\FD\FD.LOG matches FD.LOG and fd.log; keep one".
std::string clash_line(const std::string& dos_path, const std::vector<std::string>& entries) {
  std::string line = dos_path + " matches ";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) line += i + 1 == entries.size() ? " and " : ", ";
    line += entries[i];
  }
  return line + "; keep one";
}

// Calls `attempt` again, pausing between the calls, for as long as it
// answers kLockViolation and `wait` has not passed; gives its last answer.
// The pauses start short and grow, so that a lock held for a moment costs a
// moment and one held for long costs few calls.
template <typename Attempt>
HostError waiting_out_locks(std::chrono::milliseconds wait, Attempt attempt) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kLongestPause{32};
  const Clock::time_point deadline = Clock::now() + wait;
  std::chrono::nanoseconds pause = std::chrono::milliseconds(1);
  for (;;) {
    const HostError result = attempt();
    if (result != HostError::kLockViolation) return result;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return result;
    const std::chrono::nanoseconds left = std::min<std::chrono::nanoseconds>(pause, deadline - now);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec span{};
    span.tv_sec = static_cast<time_t>(seconds.count());
    span.tv_nsec = static_cast<long>((left - seconds).count());
    ::nanosleep(&span, nullptr);  // woken early by a signal: the next try comes sooner
    pause = std::min<std::chrono::nanoseconds>(pause * 2, kLongestPause);
  }
}

// kLockViolation while another program holds a lock on the file in the way of
// the access: a write lock in the way of reading, any lock in the way of
// reading and writing.
HostError lock_in_the_way(int fd, FileSystem::Access access) {
  struct flock lock {};
  lock.l_type = static_cast<short>(access == FileSystem::Access::kRead ? F_RDLCK : F_WRLCK);
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
    return HostError::kLockViolation;
  }
  return HostError::kNone;
}

// Whether an opened file may be used in the way asked for. Only a regular
// file is: a FIFO, a socket or a device could hang a read or swallow a record.
HostError check_opened(int fd, FileSystem::Access access, std::chrono::milliseconds lock_wait) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return HostError::kIoError;
  if (!S_ISREG(st.st_mode)) return HostError::kAccessDenied;
  // Tests and many installations run as root, whom the permission bits do not
  // stop. A file without any write permission bit is taken as read-only all
  // the same, the way DOS honours its read-only attribute for everyone.
  if (access == FileSystem::Access::kReadWrite && (st.st_mode & 0222) == 0) {
    return HostError::kAccessDenied;
  }
  return waiting_out_locks(lock_wait, [&] { return lock_in_the_way(fd, access); });
}

bool has_free_inode(const std::string& folder) {
  struct statvfs fs {};
  return ::statvfs(folder.c_str(), &fs) != 0 || fs.f_files == 0 || fs.f_ffree != 0;
}

bool offset_fits(std::uint64_t offset, std::uint64_t size) {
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
  // Only mapped drives are compared with the working directory; without them
  // the path is used as it is given (the process's own, from getcwd, is its
  // host spelling already).
  const std::optional<Components> cwd = split_absolute(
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
  if (!parse_drives(drives_setting, &fs->drives_, problem)) {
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

std::optional<std::chrono::milliseconds> HostFileSystem::lock_wait_of(const std::string& setting,
                                                                      std::string* problem) {
  if (setting.empty()) return kDefaultLockWait;
  // Whole seconds, then, after a dot, a fraction kept to the millisecond.
  constexpr std::int64_t kMostSeconds = 24 * 60 * 60;
  const auto digit_at = [&](std::size_t at) {
    return at < setting.size() && setting[at] >= '0' && setting[at] <= '9';
  };
  bool readable = digit_at(0);
  std::size_t at = 0;
  std::int64_t milliseconds = 0;
  for (; readable && digit_at(at); ++at) {
    milliseconds = milliseconds * 10 + (setting[at] - '0') * 1000;
    readable = milliseconds <= kMostSeconds * 1000;
  }
  if (readable && at < setting.size() && setting[at] == '.') {
    ++at;
    readable = digit_at(at);
    for (std::int64_t scale = 100; readable && digit_at(at); ++at, scale /= 10) {
      milliseconds += (setting[at] - '0') * scale;
    }
  }
  if (!readable || at != setting.size() || milliseconds > kMostSeconds * 1000) {
    if (problem != nullptr) {
      *problem = std::string(kLockWaitSettingName) + ": \"" + setting +
                 "\" is not a number of seconds from 0 to " + std::to_string(kMostSeconds);
    }
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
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
  for (const Handle& handle : handles_) ::close(handle.fd);
}

char HostFileSystem::current_drive() const { return current_drive_; }

std::optional<std::vector<std::string>> HostFileSystem::current_directory(char drive) const {
  if (drives_.count(drive) == 0) return std::nullopt;
  if (drive == current_drive_) return current_components_;
  return Components{};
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

HostError HostFileSystem::resolve(const DosName& name, std::string* path) const {
  const auto root = drives_.find(name.drive);
  if (root == drives_.end()) return HostError::kPathNotFound;
  std::string current = root->second;
  // Whether the walk is inside a folder that an emulator shows: from the root
  // of a mapped drive on, or from where a walk through the host's own tree
  // enters a drive folder.
  bool shown = drives_mapped_ && name.drive != 0;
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
      shown = shown || is_drive_folder(current);
      continue;
    }
    const bool last = i + 1 == count;
    std::optional<std::string> entry;
    std::vector<std::string> clash;
    const HostError error = shown ? find_shown_entry(current, component, !last, &entry, &clash)
                                  : find_entry(current, component, !last, &entry);
    if (error == HostError::kNameClash && message_sink_) {
      message_sink_(clash_line(dos_path_text(name.drive, name.components, i + 1), clash));
    }
    if (error != HostError::kNone) return error;
    if (!entry) {
      if (!last) return HostError::kPathNotFound;
      *path = child_path(current, component);
      return HostError::kFileNotFound;
    }
    current = child_path(current, *entry);
    if (!last) shown = shown || is_drive_folder(current);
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
  const HostError opened = waiting_out_locks(lock_wait_, [&] {
    fd = retry_on_interrupt([&] { return ::open(path.c_str(), flags); });
    return fd >= 0 ? HostError::kNone : host_error(HostCall::kOpen, errno);
  });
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
  const auto it = handle_of(handle);
  if (it == handles_.end()) return HostError::kIoError;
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
  if (!owns(handle) || !offset_fits(offset, length)) return HostError::kIoError;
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
      return HostError::kNone;
    }
    return host_error(HostCall::kLock, errno);
  });
}

HostError HostFileSystem::reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) {
  if (!owns(handle) || !offset_fits(offset, length)) return HostError::kIoError;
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
