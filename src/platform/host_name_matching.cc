#include "platform/host_name_matching.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dos/letter_case.h"
#include "dos/name_component.h"
#include "platform/host_errno_table.h"
#include "platform/host_path.h"

namespace telvix {
namespace {

// Whether the entry `name` of the open folder `folder_fd` is a folder, or a
// link to one. The entry's type from readdir answers at once where the file
// system gives it.
bool is_folder(int folder_fd, const char* name, unsigned char type) {
  if (type == DT_DIR) return true;
  if (type != DT_UNKNOWN && type != DT_LNK) return false;
  struct stat st {};
  return ::fstatat(folder_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HostError find_entry(const std::string& folder, const std::string& wanted, bool want_folder,
                     std::optional<std::string>* found) {
  *found = std::nullopt;
  // The exact spelling needs no listing of the folder.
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
  // errno is cleared before each readdir, so that only a failure of readdir
  // itself counts, not one of the look at an entry (a link to nothing, say).
  for (errno = 0; const dirent* entry = ::readdir(dir); errno = 0) {
    const std::string host(entry->d_name);
    if (host == "." || host == "..") continue;
    int rank;
    if (host == wanted) {
      rank = 0;
    } else if (upper_case(host) == wanted) {
      rank = 1;
    } else if (without_padding_blanks(host) == host && normalise_component(host) == wanted) {
      // A host name with padding blanks ("LASTCALL.1 ", which DOS cannot
      // spell) is a stray copy, never the file a DOS name means.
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
  if (read_error != 0) return HostError(HostError::kIoError, read_error);
  if (best_rank != kNoMatch) *found = best;
  return HostError::kNone;
}

HostError find_shown_entry(const std::string& folder, const std::string& wanted, bool want_folder,
                           std::optional<std::string>* found, std::vector<std::string>* clash) {
  *found = std::nullopt;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return host_error(HostCall::kListFolder, errno);
  std::vector<std::string> matches;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string host(entry->d_name);
    if (upper_case(host) == wanted) matches.push_back(std::move(host));
  }
  const int read_error = errno;
  ::closedir(dir);
  if (read_error != 0) return HostError(HostError::kIoError, read_error);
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

std::string clash_line(const std::string& dos_path, const std::vector<std::string>& entries) {
  std::string line = dos_path + " matches ";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) line += i + 1 == entries.size() ? " and " : ", ";
    line += entries[i];
  }
  return line + "; keep one";
}

}  // namespace telvix
