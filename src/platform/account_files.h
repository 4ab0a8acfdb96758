// The host's account files, /etc/passwd and /etc/group, read from their
// bytes the way the C library's "files" service reads them. A static program
// cannot ask the system's name service, so an account kept only in a
// directory service (LDAP, say) is not found here.
//
// Both files are lines of fields separated by ':'. Blanks before a line's
// first field are skipped; empty lines and lines that begin with '#' say
// nothing; a line whose name begins with '+' or '-' is a hook of the NIS
// compat service and names no account; a line whose id is no number (as
// strtoul reads it) is passed over. The first line that fits wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telvix {

struct Account {
  std::string name;
  std::uint32_t user = 0;
  std::uint32_t group = 0;  // the primary group
};

// The first entry of a passwd file (name:password:user:group:...) with the
// user id `user`; nullopt when there is none.
std::optional<Account> account_of_user(std::string_view passwd, std::uint32_t user);

// The groups a login of `account` is given, as initgroups gives them: its
// primary group first, then each group of a group file
// (name:password:group:member,member,...) that names the account among its
// members, by name, in the order of the file, each once; at most `limit` in
// all, the later ones dropped.
std::vector<std::uint32_t> groups_of(std::string_view group_file, const Account& account,
                                     std::size_t limit);

}  // namespace telvix
