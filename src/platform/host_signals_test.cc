#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/signal_hold.h"
#include "testing/in_child_process.h"

namespace telvix {
namespace {

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// The held signals that are blocked or pending, as "blocked ... pending ...".
std::string mask_now() {
  sigset_t blocked, pending;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  sigpending(&pending);
  std::string text = "blocked";
  for (int number : {SIGHUP, SIGINT, SIGTERM}) {
    if (sigismember(&blocked, number) == 1) text += " " + std::to_string(number);
  }
  text += " pending";
  for (int number : {SIGHUP, SIGINT, SIGTERM}) {
    if (sigismember(&pending, number) == 1) text += " " + std::to_string(number);
  }
  return text;
}

// What the caller had set up, the signals that come while the hold is on,
// and what release tells; the process lives through it all, and the mask
// and the pending signals are then the caller's again.
TEST(HostSignalsTest, SignalsThatComeWhileHeldAreToldAtReleaseAndEndNothing) {
  struct Case {
    const char* label;
    int ignored_by_caller;  // 0 for none
    int blocked_by_caller;
    std::vector<int> sent;
    const char* told;
    const char* after;  // the mask afterwards
  };
  const Case cases[] = {
      {"none comes", 0, 0, {}, "", "blocked pending"},
      {"a termination", 0, 0, {SIGTERM}, "SIGTERM", "blocked pending"},
      {"all three, twice over",
       0,
       0,
       {SIGTERM, SIGINT, SIGHUP, SIGTERM},
       "SIGHUP SIGINT SIGTERM",
       "blocked pending"},
      {"an interrupt the caller ignores", SIGINT, 0, {SIGINT, SIGHUP}, "SIGHUP", "blocked pending"},
      {"a termination the caller blocks", 0, SIGTERM, {SIGTERM}, "", "blocked 15 pending 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string found = in_child_process([&]() -> std::string {
      if (c.ignored_by_caller != 0) ::signal(c.ignored_by_caller, SIG_IGN);
      if (c.blocked_by_caller != 0) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, c.blocked_by_caller);
        sigprocmask(SIG_BLOCK, &set, nullptr);
      }
      ProcessSignalHold hold;
      hold.hold();
      hold.hold();
      for (int number : c.sent) ::kill(::getpid(), number);
      std::string wrong;
      const std::string told = listed(hold.release());
      if (told != c.told) wrong += "told \"" + told + "\"; ";
      if (mask_now() != c.after) wrong += "afterwards " + mask_now() + "; ";
      if (!hold.release().empty()) wrong += "told again; ";
      return wrong;
    });
    EXPECT_EQ(found, "");
  }
}

// How a child ended: "status N" or "signal N".
template <typename Body>
std::string ending_of(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// Before the hold and after its release a signal ends the process as ever;
// so does one that came while held and then again after the release.
TEST(HostSignalsTest, OutsideTheHoldASignalEndsTheProcessAsEver) {
  EXPECT_EQ(ending_of([] {
              ProcessSignalHold hold;
              ::kill(::getpid(), SIGTERM);
            }),
            "signal 15");
  EXPECT_EQ(ending_of([] {
              ProcessSignalHold hold;
              hold.hold();
              ::kill(::getpid(), SIGHUP);
              hold.release();
              ::kill(::getpid(), SIGHUP);
            }),
            "signal 1");
  // One held when the hold ends unreleased is spent all the same.
  EXPECT_EQ(ending_of([] {
              ProcessSignalHold hold;
              hold.hold();
              ::kill(::getpid(), SIGINT);
            }),
            "status 0");
}

// A write to a pipe nobody reads fails with EPIPE, and the writer lives on.
TEST(HostSignalsTest, AWriteToAPipeWithoutAReaderFailsInsteadOfEndingTheProcess) {
  EXPECT_EQ(ending_of([] {
              ignore_broken_pipes();
              int ends[2];
              if (::pipe(ends) != 0) ::_exit(2);
              ::close(ends[0]);
              if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) ::_exit(3);
            }),
            "status 0");
  EXPECT_EQ(ending_of([] {
              int ends[2];
              if (::pipe(ends) != 0) ::_exit(2);
              ::close(ends[0]);
              [[maybe_unused]] const ssize_t written = ::write(ends[1], "x", 1);
            }),
            "signal 13");
}

}  // namespace
}  // namespace telvix
