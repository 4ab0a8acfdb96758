// HostFileSystem::inspect: what the check of a folder asks of the host about
// one entry, without opening it for use.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "platform/host_lock_wait.h"
#include "platform/host_path.h"
#include "platform/system_call.h"

namespace telvix {
namespace {

std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name(entry->d_name);
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Whether another program holds a lock on the file now that would be in the
// way of reading and writing it. Asked once, without waiting.
bool locked_by_another(const std::string& path) {
  const int fd = retry_on_interrupt(
      [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); });
  if (fd < 0) return false;
  const bool locked = lock_in_the_way(fd, FileSystem::Access::kReadWrite) != HostError::kNone;
  ::close(fd);
  return locked;
}

}  // namespace

EntryFacts HostFileSystem::inspect(const DosName& name) {
  EntryFacts facts;
  if (name.null_device) {
    facts.found = HostError::kNone;
    facts.readable = facts.writable = true;
    return facts;
  }
  if (name.components.empty()) return facts;

  DosName folder_name = name;
  folder_name.components.pop_back();
  folder_name.host_components =
      std::min(folder_name.host_components, folder_name.components.size());
  std::string folder;
  const HostError folder_found = resolve(folder_name, &folder);
  struct stat st {};
  if (folder_found != HostError::kNone || ::stat(folder.c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    facts.found = HostError::kPathNotFound;
    return facts;
  }
  facts.neighbours = entries_of(folder);
  facts.shown = drives_mapped_ && name.drive != 0;

  std::string path;
  facts.found = resolve(name, &path);
  if (facts.found != HostError::kNone && facts.found != HostError::kFileNotFound) {
    path = child_path(folder, name.components.back());
  }
  if (drives_mapped_) facts.host_path = path;
  if (facts.found != HostError::kNone) return facts;

  if (::stat(path.c_str(), &st) != 0) {
    facts.found = HostError::kFileNotFound;
    return facts;
  }
  facts.regular = S_ISREG(st.st_mode);
  facts.length = static_cast<std::uint64_t>(st.st_size);
  facts.readable = ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
  // A file without any write permission bit is read-only even for root, as
  // open() judges it.
  facts.writable =
      ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 && (st.st_mode & 0222) != 0;
  facts.locked = facts.regular && locked_by_another(path);
  return facts;
}

}  // namespace telvix
