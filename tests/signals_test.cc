// Signals sent to real runs. A hang-up, an interrupt or a termination that
// comes while the mailer files are being updated waits until the updates are
// over; the run then ends with the call's own status and says which signal
// came. One that comes before the first update ends the run at once, with
// nothing recorded. Each run is stopped where it must be by another program
// holding a lock on one of the mailer files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "common/run_section.h"
#include "program_runs.h"

namespace telvix::program {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

const char* signal_name(int number) {
  switch (number) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "SIGTERM";
  }
}

std::string held_line(int number) {
  return std::string("telvix: ") + signal_name(number) +
         " came while the mailer files were being updated: the updates were finished first, "
         "and the run ends here\n";
}

// The lock peer holding `file` of `folder` whole, until it is killed.
std::unique_ptr<Started> hold_lock(const MailerFolder& folder, const std::string& file) {
  std::unique_ptr<Started> peer = start_lock_holder(folder.path(), file, 120);
  EXPECT_TRUE(holds_lock(*peer)) << "the lock peer did not take its lock on " << file;
  return peer;
}

// Waits until LASTCALL.1 holds the call: from its write on the run holds
// the signals. `meanwhile` is called between the looks.
template <typename Meanwhile>
bool last_call_written(const MailerFolder& folder, Meanwhile meanwhile) {
  const auto deadline = steady_clock::now() + seconds(30);
  while (steady_clock::now() < deadline) {
    if (folder.contents("LASTCALL.1") != example_file("LASTCALL.1")) return true;
    meanwhile();
    ::usleep(1000);
  }
  return false;
}

struct Case {
  const char* label;
  int signal;
  const char* locked;   // the mailer file another program holds
  const char* wait;     // TELVIX_LOCK_WAIT
  bool lets_go;         // the other program lets go once the signal came
  int status;           // -1: the signal ends the run
  std::size_t updated;  // the mailer files that hold the call afterwards
};

TEST(SignalsTest, ASignalWhileAnUpdateWaitsOnALockIsHeldUntilTheUpdatesAreOver) {
  const ExampleCall call = example_call();
  const Case cases[] = {
      {"a termination while OUTBOUND.HIS waits", SIGTERM, "OUTBOUND.HIS", "300", true, 0, 3},
      {"an interrupt while FD.LOG waits", SIGINT, "FD.LOG", "300", true, 0, 3},
      {"a hang-up while OUTBOUND.HIS waits out its lock", SIGHUP, "OUTBOUND.HIS", "2", false, 5, 1},
      {"a termination before the first update", SIGTERM, "LASTCALL.1", "300", true, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MailerFolder folder;
    std::unique_ptr<Started> peer = hold_lock(folder, c.locked);
    Launch launch;
    launch.folder = folder.path();
    launch.environment = {"DSZLOG=DSZ.LOG", std::string("TELVIX_LOCK_WAIT=") + c.wait};
    Started telvix(launch, -1);
    if (c.updated > 0) {
      ASSERT_TRUE(last_call_written(folder, [] {}));
    } else {
      // The run waits on record 1's lock, or has not got that far: either
      // way it has written nothing.
      ::usleep(300000);
    }
    telvix.send(c.signal);
    if (c.lets_go) {
      ::usleep(100000);
      peer.reset();
    }
    const Outcome outcome = telvix.finish(steady_clock::now() + seconds(60));
    ASSERT_FALSE(outcome.hung);
    if (c.status < 0) {
      EXPECT_EQ(outcome.signal, c.signal) << "exit status " << outcome.status;
      EXPECT_EQ(outcome.errors, "");
    } else {
      EXPECT_EQ(outcome.status, c.status) << outcome.errors;
      // After a stop part way, the command that records the rest follows it,
      // as the last line.
      const std::string rest =
          c.status == 5 ? std::string(
                              "telvix: once mended, record the rest in this folder, while "
                              "the transfer log still holds this call's lines, with: "
                              "DSZLOG=DSZ.LOG ") +
                              TELVIX_PROGRAM + " --only history,log HARBOUR B\n"
                        : "";
      EXPECT_TRUE(outcome.errors.ends_with(held_line(c.signal) + rest)) << outcome.errors;
    }
    if (c.status == 5) {
      EXPECT_EQ(last_line(outcome.output),
                report_line(error::kPermissionDenied, section::kHistory));
    }
    expect_updated(folder, call, c.updated);
  }
}

// A call drawn on a terminal whose far side goes away (the sysop's session
// dropped): the run, leader of the terminal's session, gets a hang-up.
class TerminalRun {
 public:
  TerminalRun(const MailerFolder& folder, const std::string& errors) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      const int error_file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(error_file, STDERR_FILENO);
      if (::chdir(folder.path().c_str()) != 0) ::_exit(126);
      std::string program = TELVIX_PROGRAM;
      std::string harbour = "HARBOUR", both = "B";
      char* argv[] = {program.data(), harbour.data(), both.data(), nullptr};
      std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TZ=UTC", "TERM=xterm",
                                              "DSZLOG=DSZ.LOG", "TELVIX_LOCK_WAIT=300"};
      std::vector<char*> envp;
      for (std::string& entry : environment) envp.push_back(entry.data());
      envp.push_back(nullptr);
      ::execve(argv[0], argv, envp.data());
      ::_exit(127);
    }
  }
  ~TerminalRun() {
    close_terminal();
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  bool started() const { return pid_ > 0 && terminal_ >= 0; }
  // Takes what the run has drawn so far, without waiting.
  void read_screen() {
    if (terminal_ < 0) return;
    pollfd ready{terminal_, POLLIN, 0};
    while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
      char block[4096];
      const ssize_t got = ::read(terminal_, block, sizeof block);
      if (got <= 0) break;
      screen_.append(block, static_cast<std::size_t>(got));
    }
  }
  const std::string& screen() const { return screen_; }
  void close_terminal() {
    if (terminal_ >= 0) ::close(terminal_);
    terminal_ = -1;
  }
  // The exit status, or -1 - the signal that ended the run; nullopt when it
  // did not end in time (it is then killed).
  std::optional<int> finish(seconds limit) {
    const auto deadline = steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      read_screen();
      if (steady_clock::now() >= deadline) return std::nullopt;
      ::usleep(1000);
    }
    ended_ = true;
    if (WIFSIGNALED(status)) return -1 - WTERMSIG(status);
    return WEXITSTATUS(status);
  }

 private:
  pid_t pid_ = -1;
  int terminal_ = -1;
  bool ended_ = false;
  std::string screen_;
};

TEST(SignalsTest, ATerminalThatGoesAwayInTheMiddleOfACallLeavesTheCallWhole) {
  const ExampleCall call = example_call();
  struct TerminalCase {
    const char* label;
    const char* locked;
    int status;  // -1 - the signal when a signal ends the run
    std::size_t updated;
    const char* errors;
  };
  const std::string held = held_line(SIGHUP);
  const TerminalCase cases[] = {
      {"gone while OUTBOUND.HIS waits", "OUTBOUND.HIS", 0, 3, held.c_str()},
      {"gone before the first update", "LASTCALL.1", -1 - SIGHUP, 0, ""},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.label);
    MailerFolder folder;
    std::unique_ptr<Started> peer = hold_lock(folder, c.locked);
    const std::string errors = folder.at("errors");
    TerminalRun telvix(folder, errors);
    ASSERT_TRUE(telvix.started());
    if (c.updated > 0) {
      ASSERT_TRUE(last_call_written(folder, [&] { telvix.read_screen(); }));
    } else {
      // The search line is drawn just before record 1 is asked for.
      const auto deadline = steady_clock::now() + seconds(30);
      while (telvix.screen().find("Searching for") == std::string::npos &&
             steady_clock::now() < deadline) {
        telvix.read_screen();
        ::usleep(1000);
      }
      ASSERT_NE(telvix.screen().find("Searching for"), std::string::npos) << telvix.screen();
      ::usleep(200000);
    }
    telvix.close_terminal();
    ::usleep(100000);
    peer.reset();
    const std::optional<int> status = telvix.finish(seconds(60));
    ASSERT_TRUE(status.has_value()) << "the run did not end";
    EXPECT_EQ(*status, c.status);
    EXPECT_EQ(read_file(errors).value_or("<none>"), c.errors);
    expect_updated(folder, call, c.updated);
  }
}

}  // namespace
}  // namespace telvix::program
