#include "platform/host_identity.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "testing/in_child_process.h"

namespace telvix {
namespace {

// The process's ids as "user R/E/S group R/E/S, groups G G ...".
std::string ids_now() {
  uid_t users[3] = {};
  gid_t groups[3] = {};
  ::getresuid(&users[0], &users[1], &users[2]);
  ::getresgid(&groups[0], &groups[1], &groups[2]);
  std::string text = "user " + std::to_string(users[0]) + "/" + std::to_string(users[1]) + "/" +
                     std::to_string(users[2]) + " group " + std::to_string(groups[0]) + "/" +
                     std::to_string(groups[1]) + "/" + std::to_string(groups[2]) + ", groups";
  std::vector<gid_t> supplementary(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  ::getgroups(static_cast<int>(supplementary.size()), supplementary.data());
  std::sort(supplementary.begin(), supplementary.end());
  for (const gid_t group : supplementary) text += " " + std::to_string(group);
  return text;
}

// The account files of the cases: fido (1234, primary group 1300) is a
// member of mail (8) and staff (50), bare (2345) of none; 3456 has no entry.
constexpr char kPasswd[] =
    "root:x:0:0:root:/root:/bin/bash\n"
    "fido:x:1234:1300:Fido:/srv/fido:/bin/sh\n"
    "bare:x:2345:2345::/:/bin/sh\n";
constexpr char kGroup[] =
    "root:x:0:\n"
    "mail:x:8:fido\n"
    "staff:x:50:root,fido\n"
    "nobody:x:5678:\n";

// Who owns the folder the run starts in, and who starts it; what the run then
// is and says. Runs in a child each, for ids given up are gone for good.
TEST(HostIdentityTest, RootTakesTheIdsAndGroupsOfTheFolderOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give folders away and change ids";
  char accounts_folder[] = "/tmp/tvaXXXXXX";
  ASSERT_NE(::mkdtemp(accounts_folder), nullptr) << std::strerror(errno);
  const std::string passwd = std::string(accounts_folder) + "/passwd";
  const std::string group = std::string(accounts_folder) + "/group";
  std::ofstream(passwd) << kPasswd;
  std::ofstream(group) << kGroup;
  const std::string missing = std::string(accounts_folder) + "/missing";
  const std::string fido_ids = "user 1234/1234/1234 group 1300/1300/1300, groups 8 50 1300";
  const std::string fido_note =
      "running as the owner of the mailer folder: user 1234, group 1300, supplementary groups "
      "8, 50";

  struct Case {
    const char* label;
    uid_t folder_user;
    gid_t folder_group;
    uid_t caller;  // the ids the child takes before it starts, 0 for root
    std::string passwd;
    std::string group;
    bool accepted;
    std::string message;  // the note when accepted, the problem when not
    std::string ids;      // afterwards; "" for the ids before
  };
  const Case cases[] = {
      {"a folder of root's", 0, 0, 0, passwd, group, true, "", ""},
      {"another user's folder", 1234, 1300, 0, passwd, group, true, fido_note, fido_ids},
      // The folder's own group is not taken: the owner is not in it.
      {"another user's folder with a group not the user's", 1234, 5678, 0, passwd, group, true,
       fido_note, fido_ids},
      {"another user's folder in root's group", 1234, 0, 0, passwd, group, true, fido_note,
       fido_ids},
      {"an owner in no other group", 2345, 2345, 0, passwd, group, true,
       "running as the owner of the mailer folder: user 2345, group 2345, no supplementary "
       "groups",
       "user 2345/2345/2345 group 2345/2345/2345, groups 2345"},
      {"an owner the account files do not know", 3456, 3456, 0, passwd, group, false,
       "the mailer folder's owner, user 3456, has no entry in " + passwd +
           " (an account kept only in a directory service is not seen); run TELVIX as the "
           "mailer's user",
       ""},
      {"no passwd file", 1234, 1300, 0, missing, group, false,
       "cannot read " + missing +
           " to find the groups of the mailer folder's owner, user 1234: No such file or "
           "directory",
       ""},
      {"no group file", 1234, 1300, 0, passwd, missing, false,
       "cannot read " + missing +
           " to find the groups of the mailer folder's owner, user 1234: No such file or "
           "directory",
       ""},
      {"a run by another user", 1234, 1300, 4321, passwd, group, true, "",
       "user 4321/4321/4321 group 4321/4321/4321, groups"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char name[] = "/tmp/tviXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr) << std::strerror(errno);
    ASSERT_EQ(::chmod(name, 0755), 0);
    ASSERT_EQ(::chown(name, c.folder_user, c.folder_group), 0) << std::strerror(errno);
    const std::string found = in_child_process([&]() -> std::string {
      // A supplementary group to drop, which root's run must not keep.
      const gid_t extra = 4242;
      if (::setgroups(1, &extra) != 0) return "no supplementary group to start with";
      if (c.caller != 0 &&
          (::setgroups(0, nullptr) != 0 || ::setresgid(c.caller, c.caller, c.caller) != 0 ||
           ::setresuid(c.caller, c.caller, c.caller) != 0)) {
        return "the caller's ids did not take";
      }
      if (::chdir(name) != 0) return "cannot enter the folder";
      const std::string ids_before = ids_now();
      std::string note = "left over", problem;
      const bool accepted = act_as_folder_owner(&note, &problem, {c.passwd, c.group});
      std::string wrong;
      if (accepted != c.accepted) wrong += accepted ? "accepted; " : "refused: " + problem + "; ";
      const std::string& message = accepted ? note : problem;
      if (message != c.message) wrong += "said \"" + message + "\"; ";
      const std::string expected_ids = c.ids.empty() ? ids_before : c.ids;
      if (ids_now() != expected_ids) wrong += "ids " + ids_now() + ", expected " + expected_ids;
      return wrong;
    });
    EXPECT_EQ(found, "");
    std::error_code ignored;
    std::filesystem::remove_all(name, ignored);
  }
  std::error_code ignored;
  std::filesystem::remove_all(accounts_folder, ignored);
}

}  // namespace
}  // namespace telvix
