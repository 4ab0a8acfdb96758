// Taking the mailer folder owner's ids on a Linux host. Ids are told as
// numbers: a static program cannot rely on the system's user database.
#include "platform/host_identity.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace telvix {

namespace {

std::string ids_of(uid_t user, gid_t group) {
  return "user " + std::to_string(user) + ", group " + std::to_string(group);
}

// Whether all three user ids and all three group ids are the ones asked for,
// no supplementary group is left, and root's ids cannot be taken back.
bool took(uid_t user, gid_t group) {
  uid_t real_user = 0, effective_user = 0, saved_user = 0;
  gid_t real_group = 0, effective_group = 0, saved_group = 0;
  if (::getresuid(&real_user, &effective_user, &saved_user) != 0) return false;
  if (::getresgid(&real_group, &effective_group, &saved_group) != 0) return false;
  if (real_user != user || effective_user != user || saved_user != user) return false;
  if (real_group != group || effective_group != group || saved_group != group) return false;
  if (::getgroups(0, nullptr) != 0) return false;
  return ::setuid(0) != 0 && ::setgid(0) != 0;
}

}  // namespace

bool act_as_folder_owner(std::string* note, std::string* problem) {
  note->clear();
  if (::geteuid() != 0) return true;
  struct stat folder {};
  if (::stat(".", &folder) != 0) {
    *problem = std::string("cannot examine the working directory: ") + std::strerror(errno);
    return false;
  }
  const uid_t user = folder.st_uid;
  const gid_t group = folder.st_gid;
  if (user == 0) return true;
  if (group == 0) {
    *problem = "the mailer folder belongs to user " + std::to_string(user) +
               " but to root's group 0, which would keep root's group rights; give it the "
               "mailer user's group, or run as user " +
               std::to_string(user);
    return false;
  }
  // Groups first: once the user id is taken, the group ids can no longer be changed.
  if (::setgroups(0, nullptr) != 0 || ::setresgid(group, group, group) != 0 ||
      ::setresuid(user, user, user) != 0) {
    *problem = "cannot take the ids of the mailer folder's owner (" + ids_of(user, group) +
               "): " + std::strerror(errno);
    return false;
  }
  if (!took(user, group)) {
    *problem =
        "the ids of the mailer folder's owner (" + ids_of(user, group) + ") did not take whole";
    return false;
  }
  *note = "running as " + ids_of(user, group) + ", the owner of the mailer folder";
  return true;
}

}  // namespace telvix
