// Whole runs of the built program, as real processes in scratch folders, for
// the tests that need them: many runs at once, other programs' locks, kills
// and failing system calls under strace, a full disk, odd files. A run that
// does not end within its time limit is killed and counts as hung, so that a
// hang fails its test rather than holding the suite up.
//
// What a run leaves in the mailer's three files is judged against the example
// call (HARBOUR B on examples/mailer): "old" is what the file held before,
// "new" the example call's complete update of it, told apart from any other
// bytes by the clean run's result (only the time of day may differ).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "mailerstats/records.h"
#include "testing/example_mailer.h"

namespace telvix::program {

inline std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

using telvix::example_file;

// The first folder on PATH that holds `name`, as a path to it; "" when none.
inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// A scratch folder under /tmp with the example's files, removed afterwards.
class MailerFolder {
 public:
  // `with_mailer_files`: false for a first run, which finds only TELVIX.DAT
  // and the transfer log.
  explicit MailerFolder(bool with_mailer_files = true) {
    char name[] = "/tmp/tvpXXXXXX";
    if (::mkdtemp(name) != nullptr) path_ = name;
    write_example_folder(path_, with_mailer_files ? MailerFiles::kPresent : MailerFiles::kAbsent);
  }
  ~MailerFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  MailerFolder(const MailerFolder&) = delete;
  MailerFolder& operator=(const MailerFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  std::optional<std::string> contents(const std::string& name) const { return read_file(at(name)); }

 private:
  std::string path_;
};

struct Outcome {
  bool hung = false;
  int status = -1;  // the exit status, or -1 when a signal ended the run
  int signal = 0;   // the signal that ended it
  std::string output;
  std::string errors;
  std::chrono::duration<double> took{};
};

struct Launch {
  std::string folder;
  std::vector<std::string> arguments = {"HARBOUR", "B"};
  // A generous lock wait: a loaded machine must not turn a test into a race.
  std::vector<std::string> environment = {"DSZLOG=DSZ.LOG", "TELVIX_LOCK_WAIT=300"};
  // A program to run the call under, strace for one, and its arguments: the
  // program and the call's arguments come after them.
  std::vector<std::string> prefix;
  std::string program = TELVIX_PROGRAM;
};

// A run started, waiting at the gate (the reading end of a pipe) until the
// gate opens (its writing end, `gate_opener`, is closed), so that many runs
// can start together.
class Started {
 public:
  Started(const Launch& launch, int gate, int gate_opener = -1) {
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    std::vector<std::string> words = launch.prefix;
    words.push_back(launch.program);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "TZ=UTC"};
    environment.insert(environment.end(), launch.environment.begin(), launch.environment.end());
#ifdef TELVIX_SANITIZED_BUILD
    // The leak checker cannot work under ptrace, and would fail every run
    // under strace.
    if (!launch.prefix.empty()) environment.push_back("ASAN_OPTIONS=detect_leaks=0");
#endif
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    start_ = std::chrono::steady_clock::now();
    pid_ = ::fork();
    if (pid_ < 0) reaped_ = true;
    if (pid_ == 0) {
      if (::chdir(launch.folder.c_str()) != 0) ::_exit(126);
      ::dup2(::fileno(out_), STDOUT_FILENO);
      ::dup2(::fileno(err_), STDERR_FILENO);
      const int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, STDIN_FILENO);
      if (gate >= 0) {
        ::close(gate_opener);
        char ignored;
        while (::read(gate, &ignored, 1) > 0) {
        }
      }
      // Traced runs are told apart by the count of their calls, so every one
      // gets the same memory layout: a sanitizer's runtime reads its memory
      // map a number of times that depends on where things were placed.
      if (!launch.prefix.empty()) ::personality(ADDR_NO_RANDOMIZE);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  ~Started() {
    if (pid_ > 0 && running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (err_ != nullptr) std::fclose(err_);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  // Whether the run is still going.
  bool running() {
    if (reaped_) return false;
    if (::waitpid(pid_, &status_, WNOHANG) != pid_) return true;
    reaped_ = true;
    took_ = std::chrono::steady_clock::now() - start_;
    return false;
  }

  // What the run has written to its standard output so far.
  std::string output_so_far() const { return contents_of(out_); }

  // Sends the signal `number` to the run, if it is still going.
  void send(int number) {
    if (running()) ::kill(pid_, number);
  }

  // Waits for the run's end, at most until `deadline`; a run still going then
  // is killed and hung.
  Outcome finish(std::chrono::steady_clock::time_point deadline) {
    Outcome outcome;
    while (running()) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        reaped_ = true;
        took_ = std::chrono::steady_clock::now() - start_;
        outcome.hung = true;
        break;
      }
      ::usleep(500);
    }
    outcome.took = took_;
    if (WIFEXITED(status_)) outcome.status = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) outcome.signal = WTERMSIG(status_);
    outcome.output = contents_of(out_);
    outcome.errors = contents_of(err_);
    return outcome;
  }

 private:
  static std::string contents_of(std::FILE* file) {
    std::string bytes;
    if (file == nullptr) return bytes;
    char block[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(::fileno(file), block, sizeof block, at);
      if (got <= 0) break;
      bytes.append(block, static_cast<std::size_t>(got));
      at += got;
    }
    return bytes;
  }

  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::chrono::duration<double> took_{};
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
  std::chrono::steady_clock::time_point start_;
};

// Waits until the lock peer (tests/posix_lock_peer.cc), started with "hold",
// says that it holds its lock.
inline bool holds_lock(Started& peer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (peer.output_so_far().find("locked") != std::string::npos) return true;
    if (!peer.running()) return false;
    ::usleep(1000);
  }
  return false;
}

// The lock peer started with "hold": it holds `file` of `folder` whole for
// `seconds`, or until it is killed. holds_lock tells when it has the lock.
inline std::unique_ptr<Started> start_lock_holder(const std::string& folder,
                                                  const std::string& file, int seconds) {
  Launch hold;
  hold.folder = folder;
  hold.program = TELVIX_LOCK_PEER;
  hold.arguments = {"hold", file, std::to_string(seconds)};
  hold.environment = {};
  return std::make_unique<Started>(hold, -1);
}

inline Outcome run(const Launch& launch, std::chrono::seconds limit = std::chrono::seconds(60)) {
  Started started(launch, -1);
  return started.finish(std::chrono::steady_clock::now() + limit);
}

// `count` runs started together; their outcomes in the order they were started.
inline std::vector<Outcome> run_together(const Launch& launch, std::size_t count,
                                         std::chrono::seconds limit = std::chrono::seconds(300)) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<std::unique_ptr<Started>> runs;
  for (std::size_t i = 0; i < count; ++i)
    runs.push_back(std::make_unique<Started>(launch, gate[0], gate[1]));
  ::close(gate[0]);
  ::close(gate[1]);  // the gate opens
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<Outcome> outcomes;
  for (auto& started : runs) outcomes.push_back(started->finish(deadline));
  return outcomes;
}

// The last line of a run's output, without its line end: the failure report
// when the run failed.
inline std::string last_line(const std::string& output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const std::size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

inline std::string report_line(int number, int section) {
  return "Other ERROR % " + std::to_string(number) + "  at  " + std::to_string(section) + " ";
}

// --- The example call's update of each file ---

// What the example call writes, from one clean run on a copy of the example
// folder (a first run when `first_run`), with the direction letter given:
// record 1 of LASTCALL.1, the history record and the log's call group.
struct ExampleCall {
  std::string last_call;  // the whole file after the call
  std::string history_record;
  std::string log_lines;
};

inline ExampleCall example_call(bool first_run = false, const std::string& direction = "B") {
  MailerFolder folder(!first_run);
  Launch clean;
  clean.folder = folder.path();
  clean.arguments = {"HARBOUR", direction};
  run(clean);
  ExampleCall call;
  call.last_call = folder.contents("LASTCALL.1").value_or("");
  const std::string history = folder.contents("OUTBOUND.HIS").value_or("");
  const std::string old_history = first_run ? "" : example_file("OUTBOUND.HIS");
  if (history.size() >= old_history.size())
    call.history_record = history.substr(old_history.size());
  const std::string log = folder.contents("FD.LOG").value_or("");
  const std::string old_log = first_run ? "" : example_file("FD.LOG");
  if (log.size() >= old_log.size()) call.log_lines = log.substr(old_log.size());
  return call;
}

// Whether `record` is the example call's history record, made at any time of day.
inline bool is_call_record(const std::string& record, const ExampleCall& call) {
  constexpr std::size_t kTime = history_layout::kSecond + 2;  // the date and time words end
  if (record.size() != call.history_record.size() || record.size() != 102) return false;
  if (record.compare(kTime, std::string::npos, call.history_record, kTime) != 0) return false;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(record[at]); };
  const unsigned limits[] = {13, 32, 24, 60, 60};  // month, day, hour, minute, second
  for (std::size_t i = 0; i < 5; ++i) {
    const std::size_t at = history_layout::kMonth + 2 * i;
    if (byte(at) >= limits[i] || byte(at + 1) != 0) return false;
  }
  return true;
}

// Whether `lines` are the example call's log lines, written at any time of day.
inline bool is_call_group(const std::string& lines, const ExampleCall& call) {
  const std::string& expected = call.log_lines;
  if (lines.size() != expected.size() || expected.size() < 10) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i >= 2 && i < 10) {
      const bool digit = lines[i] >= '0' && lines[i] <= '9';
      if ((i == 4 || i == 7) ? lines[i] != ':' : !digit) return false;
    } else if (lines[i] != expected[i]) {
      return false;
    }
  }
  return true;
}

// How many of the mailer files, in the order of the run's updates, hold the
// example call; the rest must be as they were.
inline void expect_updated(const MailerFolder& folder, const ExampleCall& call,
                           std::size_t updated) {
  for (std::size_t i = 0; i < std::size(kExampleMailerFiles); ++i) {
    const std::string name = kExampleMailerFiles[i];
    const std::string now = folder.contents(name).value_or("<missing>");
    const std::string old = example_file(name);
    if (i >= updated) {
      EXPECT_EQ(now, old) << name << " changed";
    } else if (i == 0) {
      EXPECT_EQ(now, call.last_call) << name;
    } else if (i == 1) {
      EXPECT_TRUE(now.starts_with(old) && is_call_record(now.substr(old.size()), call)) << name;
    } else {
      EXPECT_TRUE(now.starts_with(old) && is_call_group(now.substr(old.size()), call)) << name;
    }
  }
}

// The log's bytes after `kept`, cut into the call's groups; false when any
// byte does not belong to a whole group.
inline bool split_call_groups(const std::string& log, std::size_t kept, const ExampleCall& call,
                              std::size_t* groups) {
  *groups = 0;
  const std::size_t size = call.log_lines.size();
  if (size == 0 || log.size() < kept) return false;
  for (std::size_t at = kept; at < log.size(); at += size) {
    if (!is_call_group(log.substr(at, size), call)) return false;
    ++*groups;
  }
  return true;
}

// The example's LASTCALL.1 after `calls` example calls: the clean run's
// record, each counter and total grown `calls` times by what the one call
// added to it.
inline std::string last_call_after(const ExampleCall& call, std::uint16_t calls) {
  const std::string before = example_file("LASTCALL.1");
  if (before.size() != last_call_layout::kRecordLength || call.last_call.size() != before.size()) {
    return "<not the example's LASTCALL.1>";
  }
  const LastCallCounts old = read_last_call_counts(before);
  const LastCallCounts once = read_last_call_counts(call.last_call);
  const auto word = [&](std::uint16_t from, std::uint16_t one) {
    return static_cast<std::uint16_t>(from + calls * static_cast<std::uint16_t>(one - from));
  };
  LastCallCounts counts;
  counts.first_calls = word(old.first_calls, once.first_calls);
  counts.second_calls = word(old.second_calls, once.second_calls);
  counts.received_packets = word(old.received_packets, once.received_packets);
  counts.sent_packets = word(old.sent_packets, once.sent_packets);
  counts.received_total = old.received_total + calls * (once.received_total - old.received_total);
  counts.sent_total = old.sent_total + calls * (once.sent_total - old.sent_total);
  std::string record = call.last_call;
  write_last_call_counts(record, counts);
  return record;
}

}  // namespace telvix::program
