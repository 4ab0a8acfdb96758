// Taking the mailer folder owner's ids on a Linux host. The owner's groups
// come from the account files, read directly: a static program cannot ask
// the system's name service. Ids are told as numbers.
#include "platform/host_identity.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/account_files.h"
#include "platform/system_call.h"

namespace telvix {

namespace {

// The whole of the file at `path`; nullopt, with errno set, when it cannot
// be read.
std::optional<std::string> file_bytes(const std::string& path) {
  const int fd = retry_on_interrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t got = retry_on_interrupt([&] { return ::read(fd, block, sizeof block); });
    if (got < 0) {
      const int cause = errno;
      ::close(fd);
      errno = cause;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

std::string ids_of(const Account& account, const std::vector<gid_t>& groups) {
  std::string text =
      "user " + std::to_string(account.user) + ", group " + std::to_string(account.group);
  std::string others;
  std::size_t count = 0;
  for (const gid_t group : groups) {
    if (group == account.group) continue;
    others += (count++ == 0 ? " " : ", ") + std::to_string(group);
  }
  if (count == 0) return text + ", no supplementary groups";
  return text + (count == 1 ? ", supplementary group" : ", supplementary groups") + others;
}

// Whether all three user ids and all three group ids are the ones asked for,
// the supplementary groups are exactly `groups`, and root's ids cannot be
// taken back.
bool took(uid_t user, gid_t group, std::vector<gid_t> groups) {
  uid_t real_user = 0, effective_user = 0, saved_user = 0;
  gid_t real_group = 0, effective_group = 0, saved_group = 0;
  if (::getresuid(&real_user, &effective_user, &saved_user) != 0) return false;
  if (::getresgid(&real_group, &effective_group, &saved_group) != 0) return false;
  if (real_user != user || effective_user != user || saved_user != user) return false;
  if (real_group != group || effective_group != group || saved_group != group) return false;
  const int count = ::getgroups(0, nullptr);
  if (count < 0) return false;
  std::vector<gid_t> now(static_cast<std::size_t>(count));
  if (::getgroups(count, now.data()) != count) return false;
  std::sort(now.begin(), now.end());
  std::sort(groups.begin(), groups.end());
  if (now != groups) return false;
  return ::setuid(0) != 0 && ::setgid(0) != 0;
}

}  // namespace

bool act_as_folder_owner(std::string* note, std::string* problem,
                         const AccountFilePaths& accounts) {
  note->clear();
  if (::geteuid() != 0) return true;
  struct stat folder {};
  if (::stat(".", &folder) != 0) {
    *problem = std::string("cannot examine the working directory: ") + std::strerror(errno);
    return false;
  }
  const uid_t user = folder.st_uid;
  if (user == 0) return true;
  const std::string owner = "the mailer folder's owner, user " + std::to_string(user);

  const std::optional<std::string> passwd = file_bytes(accounts.passwd);
  if (!passwd) {
    *problem = "cannot read " + accounts.passwd + " to find the groups of " + owner + ": " +
               std::strerror(errno);
    return false;
  }
  const std::optional<Account> account = account_of_user(*passwd, user);
  if (!account) {
    *problem = owner + ", has no entry in " + accounts.passwd +
               " (an account kept only in a directory service is not seen); run TELVIX as "
               "the mailer's user";
    return false;
  }
  const std::optional<std::string> group_file = file_bytes(accounts.group);
  if (!group_file) {
    *problem = "cannot read " + accounts.group + " to find the groups of " + owner + ": " +
               std::strerror(errno);
    return false;
  }
  const long most = ::sysconf(_SC_NGROUPS_MAX);
  const std::vector<std::uint32_t> listed =
      groups_of(*group_file, *account, most > 0 ? static_cast<std::size_t>(most) : 1);
  const std::vector<gid_t> groups(listed.begin(), listed.end());
  const gid_t group = account->group;

  // Groups first: once the user id is taken, the group ids can no longer be changed.
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(group, group, group) != 0 ||
      ::setresuid(user, user, user) != 0) {
    *problem = "cannot take the ids of the mailer folder's owner (" + ids_of(*account, groups) +
               "): " + std::strerror(errno);
    return false;
  }
  if (!took(user, group, groups)) {
    *problem = "the ids of the mailer folder's owner (" + ids_of(*account, groups) +
               ") did not take whole";
    return false;
  }
  *note = "running as the owner of the mailer folder: " + ids_of(*account, groups);
  return true;
}

}  // namespace telvix
