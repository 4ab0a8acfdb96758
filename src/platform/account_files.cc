#include "platform/account_files.h"

#include <algorithm>
#include <limits>

namespace telvix {
namespace {

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The lines of a file that say something, each without its line feed (a CR
// before it stays in the last field), cut at a NUL, and without the blanks
// before its first field.
template <typename Visit>
void each_line(std::string_view file, Visit visit) {
  while (!file.empty()) {
    const std::size_t end = std::min(file.find('\n'), file.size());
    std::string_view line = file.substr(0, end);
    file.remove_prefix(std::min(end + 1, file.size()));
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!visit(line)) return;
  }
}

// The next field of `line`, up to the next ':' or the end; `line` then
// stands after that ':'.
std::string_view next_field(std::string_view& line) {
  const std::size_t end = std::min(line.find(':'), line.size());
  const std::string_view field = line.substr(0, end);
  line.remove_prefix(std::min(end + 1, line.size()));
  return field;
}

// An id field as strtoul reads it in base 10 (blanks, a sign, digits; an
// overflow is the largest value), cut to the id's 32 bits; nullopt when no
// digit stands there or something other than the field's end follows them.
std::optional<std::uint32_t> id_field(std::string_view field) {
  std::size_t at = 0;
  while (at < field.size() && is_space(field[at])) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  const std::size_t first_digit = at;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  bool overflow = false;
  for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
    const auto digit = static_cast<std::uint64_t>(field[at] - '0');
    if (value > (kLargest - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  if (at == first_digit || at != field.size()) return std::nullopt;
  if (overflow)
    value = kLargest;
  else if (negative)
    value = 0 - value;
  return static_cast<std::uint32_t>(value);
}

bool is_compat_hook(std::string_view name) {
  return !name.empty() && (name.front() == '+' || name.front() == '-');
}

// Whether the comma-separated member list names `name`. Blanks before a
// member are skipped; those after it belong to it.
bool names_member(std::string_view members, std::string_view name) {
  while (!members.empty()) {
    while (!members.empty() && is_space(members.front())) members.remove_prefix(1);
    const std::size_t end = std::min(members.find(','), members.size());
    if (end > 0 && members.substr(0, end) == name) return true;
    members.remove_prefix(std::min(end + 1, members.size()));
  }
  return false;
}

}  // namespace

std::optional<Account> account_of_user(std::string_view passwd, std::uint32_t user) {
  std::optional<Account> found;
  each_line(passwd, [&](std::string_view line) {
    const std::string_view name = next_field(line);
    if (is_compat_hook(name)) return true;
    next_field(line);  // the password
    const std::optional<std::uint32_t> user_id = id_field(next_field(line));
    const std::optional<std::uint32_t> group_id = id_field(next_field(line));
    if (!user_id || !group_id || *user_id != user) return true;
    found = Account{std::string(name), *user_id, *group_id};
    return false;
  });
  return found;
}

std::vector<std::uint32_t> groups_of(std::string_view group_file, const Account& account,
                                     std::size_t limit) {
  std::vector<std::uint32_t> groups;
  if (limit == 0) return groups;
  groups.push_back(account.group);
  each_line(group_file, [&](std::string_view line) {
    if (groups.size() >= limit) return false;
    const std::string_view name = next_field(line);
    if (is_compat_hook(name)) return true;
    next_field(line);  // the password
    const std::optional<std::uint32_t> group = id_field(next_field(line));
    if (!group || std::find(groups.begin(), groups.end(), *group) != groups.end()) return true;
    if (names_member(line, account.name)) groups.push_back(*group);
    return true;
  });
  return groups;
}

}  // namespace telvix
