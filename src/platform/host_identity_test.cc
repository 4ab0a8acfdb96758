#include "platform/host_identity.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "testing/in_child_process.h"

namespace telvix {
namespace {

// The process's ids as "user R/E/S group R/E/S, N groups".
std::string ids_now() {
  uid_t users[3] = {};
  gid_t groups[3] = {};
  ::getresuid(&users[0], &users[1], &users[2]);
  ::getresgid(&groups[0], &groups[1], &groups[2]);
  return "user " + std::to_string(users[0]) + "/" + std::to_string(users[1]) + "/" +
         std::to_string(users[2]) + " group " + std::to_string(groups[0]) + "/" +
         std::to_string(groups[1]) + "/" + std::to_string(groups[2]) + ", " +
         std::to_string(::getgroups(0, nullptr)) + " groups";
}

// Who owns the folder the run starts in, and who starts it; what the run then
// is and says. Runs in a child each, for ids given up are gone for good.
TEST(HostIdentityTest, RootTakesTheIdsOfTheFolderOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give folders away and change ids";
  struct Case {
    const char* label;
    uid_t folder_user;
    gid_t folder_group;
    uid_t caller;  // the ids the child takes before it starts, 0 for root
    bool accepted;
    const char* message;  // the note when accepted, the problem when not
    const char* ids;      // afterwards
  };
  const Case cases[] = {
      {"a folder of root's", 0, 0, 0, true, "", nullptr},
      {"another user's folder", 1234, 1234, 0, true,
       "running as user 1234, group 1234, the owner of the mailer folder",
       "user 1234/1234/1234 group 1234/1234/1234, 0 groups"},
      {"another user's folder with another group", 1234, 5678, 0, true,
       "running as user 1234, group 5678, the owner of the mailer folder",
       "user 1234/1234/1234 group 5678/5678/5678, 0 groups"},
      {"another user's folder in root's group", 1234, 0, 0, false,
       "the mailer folder belongs to user 1234 but to root's group 0, which would keep root's "
       "group rights; give it the mailer user's group, or run as user 1234",
       nullptr},
      {"a run by another user", 1234, 1234, 4321, true, "",
       "user 4321/4321/4321 group 4321/4321/4321, 0 groups"},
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
      const bool accepted = act_as_folder_owner(&note, &problem);
      std::string wrong;
      if (accepted != c.accepted) wrong += accepted ? "accepted; " : "refused: " + problem + "; ";
      const std::string& message = accepted ? note : problem;
      if (message != c.message) wrong += "said \"" + message + "\"; ";
      const std::string expected_ids = c.ids != nullptr ? c.ids : ids_before;
      if (ids_now() != expected_ids) wrong += "ids " + ids_now() + ", expected " + expected_ids;
      return wrong;
    });
    EXPECT_EQ(found, "");
    std::error_code ignored;
    std::filesystem::remove_all(name, ignored);
  }
}

}  // namespace
}  // namespace telvix
