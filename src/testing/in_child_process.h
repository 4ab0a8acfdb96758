// Runs a piece of a test in a child process, for what cannot be undone in the
// test process itself: closing its standard streams, giving up root's ids.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace telvix {

// Gives up root's ids for those of another user (user and group 1234, no
// other groups), in a child, for what a user who is not root meets; false
// when they cannot be given up.
inline bool become_another_user() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(1234) == 0 && ::setuid(1234) == 0;
}

// What `check` found, run in a child: "" when all was as it should be. A
// child that does not end normally is a failure too.
template <typename Check>
std::string in_child_process(Check check) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe for the child's report";
  const pid_t child = ::fork();
  if (child < 0) return "no child process";
  if (child == 0) {
    ::close(report[0]);
    const std::string found = check();
    std::size_t done = 0;
    while (done < found.size()) {
      const ssize_t n = ::write(report[1], found.data() + done, found.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(report[1]);
  std::string found;
  char block[512];
  for (ssize_t n; (n = ::read(report[0], block, sizeof block)) > 0;)
    found.append(block, static_cast<std::size_t>(n));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) found += "the child did not end normally";
  return found;
}

}  // namespace telvix
