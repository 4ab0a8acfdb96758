#include "platform/account_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace telvix {
namespace {

using namespace std::string_literals;

// One line per case: the passwd file, the user id asked for, and the entry
// found ("name user group", or "none").
TEST(AccountFilesTest, TheFirstPasswdEntryOfTheUserIdWins) {
  struct Case {
    std::string passwd;
    std::uint32_t user;
    const char* found;
  };
  const Case cases[] = {
      {"root:x:0:0:root:/root:/bin/bash\nfido:x:1234:1300:Fido:/srv/fido:/bin/sh\n", 1234,
       "fido 1234 1300"},
      {"fido:x:1234:1300:Fido:/srv/fido:/bin/sh", 1234, "fido 1234 1300"},  // no line end
      {"fido:x:1234:1300\n", 1234, "fido 1234 1300"},                       // fields cut short
      {"fido:x:1234\n", 1234, "none"},                                      // no group id
      {"fido:x:1234:\n", 1234, "none"},
      {"fido:x::1300:\n", 1234, "none"},
      {"first:x:1234:1:\nsecond:x:1234:2:\n", 1234, "first 1234 1"},
      {"+fido:x:1234:1300:\nfido:x:1234:1301:\n", 1234, "fido 1234 1301"},
      {"-fido:x:1234:1300:\n", 1234, "none"},
      {"+\nfido:x:1234:1300:\n", 1234, "fido 1234 1300"},
      {"#fido:x:1234:1300:\n\n   \n", 1234, "none"},
      {"  \tfido:x:1234:1300:\n", 1234, "fido 1234 1300"},
      {"fido:x: 1234:+1300:\n", 1234, "fido 1234 1300"},  // strtoul's blanks and sign
      {"fido:x:1234x:1300:\nfido2:x:1234:7:\n", 1234, "fido2 1234 7"},
      {"fido:x:01234:1300:\n", 1234, "fido 1234 1300"},
      {"fido:x:4294968530:1300:\n", 1234, "fido 1234 1300"},  // cut to 32 bits, as uid_t is
      {"fido:x:99999999999999999999:1:\n", 4294967295u, "fido 4294967295 1"},
      {"fido:x:1234:1300:\r\n", 1234, "fido 1234 1300"},
      {"fido:x:1234:1300\r\n", 1234, "none"},                        // a CR stays in the last field
      {"fi\0do:x:1234:1:\nfido:x:1234:2:\n"s, 1234, "fido 1234 2"},  // cut at the NUL
      {"other:x:1235:1300:\n", 1234, "none"},
      {"", 1234, "none"},
  };
  for (const Case& c : cases) {
    const std::optional<Account> account = account_of_user(c.passwd, c.user);
    const std::string found = account ? account->name + " " + std::to_string(account->user) + " " +
                                            std::to_string(account->group)
                                      : "none";
    EXPECT_EQ(found, c.found) << ::testing::PrintToString(c.passwd);
  }
}

// One line per case: the group file, the account's name and primary group,
// the limit, and the groups given, primary first.
TEST(AccountFilesTest, TheGroupsOfALoginAreThePrimaryThenEachGroupThatNamesTheMember) {
  struct Case {
    std::string group_file;
    const char* name;
    std::uint32_t primary;
    std::size_t limit;
    std::vector<std::uint32_t> groups;
  };
  const Case cases[] = {
      {"", "fido", 1300, 65536, {1300}},
      {"fido:x:1300:\nmail:x:8:fido\nstaff:x:50:root,fido,uucp\n",
       "fido",
       1300,
       65536,
       {1300, 8, 50}},
      {"mail:x:8:root\nfax:x:9:fidonet,xfido\n", "fido", 1300, 65536, {1300}},
      {"mail:x:8: fido\nfax:x:9:uucp,  fido\n", "fido", 1300, 65536, {1300, 8, 9}},
      {"mail:x:8:fido \n", "fido", 1300, 65536, {1300}},  // a blank after the name is its own
      {"mail:x:8:fido\r\n", "fido", 1300, 65536, {1300}},
      {"mail:x:8:,,fido,\n", "fido", 1300, 65536, {1300, 8}},
      {"mail:x:8:fido\nmail2:x:8:fido\nown:x:1300:fido\n", "fido", 1300, 65536, {1300, 8}},
      {"+mail:x:8:fido\n-fax:x:9:fido\n+\n", "fido", 1300, 65536, {1300}},
      {"#mail:x:8:fido\n  fax:x:9:fido\n", "fido", 1300, 65536, {1300, 9}},
      {"mail:x:8x:fido\nfax:x::fido\nbad:x\n", "fido", 1300, 65536, {1300}},
      {"mail:x:8:fido:more\n", "fido", 1300, 65536, {1300}},  // the member is "fido:more"
      {"a:x:1:fido\nb:x:2:fido\nc:x:3:fido\n", "fido", 1300, 3, {1300, 1, 2}},
      {"a:x:1:fido\n", "fido", 1300, 1, {1300}},
      {"a:x:1:fido\n", "fido", 1300, 0, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(groups_of(c.group_file, Account{c.name, 1234, c.primary}, c.limit), c.groups)
        << ::testing::PrintToString(c.group_file);
  }
}

}  // namespace
}  // namespace telvix
