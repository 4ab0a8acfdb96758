// Whole calls in real folders that fail where the host refuses: a link loop,
// a link to nothing, a FIFO or a folder at a mailer file's name, a drive
// folder that cannot be listed, a folder this user may not write into,
// another program's read lock, a full disk. The RunError the trap catches
// names the file, what the host said and the call that met it, and the cause
// told on standard error says what really happened; the dry run, where it
// foretells the failure, ends and tells as the call does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_file_system.h"
#include "run/dry_run.h"
#include "run/run_sequence.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_process.h"
#include "testing/host_folder_fixture.h"
#include "testing/in_child_process.h"
#include "testing/local_time_values.h"

namespace telvix {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(TELVIX_SOURCE_DIR) / "examples" / "mailer";

// What a call ended with, in one line: its status, the screen's last line,
// and the failure's file (its last component), host error and call.
std::string summary(int status, const std::string& console,
                    const std::optional<RunError>& failure) {
  std::string last = console.substr(0, console.size() >= 2 ? console.size() - 2 : 0);
  last = last.substr(last.rfind("\r\n") == std::string::npos ? 0 : last.rfind("\r\n") + 2);
  std::string line = "status " + std::to_string(status) + "; \"" + last + "\"";
  if (!failure) return line + "; no failure";
  const std::string file = failure->file ? failure->file->text : "(none)";
  line += "; " + file.substr(file.rfind('\\') + 1);
  line += std::string("; ") + host_error_name(failure->host) + ", errno " +
          std::to_string(failure->host.errno_value) + ", " +
          host_detail_name(failure->host.detail) + "; call " +
          std::to_string(static_cast<int>(failure->call));
  return line;
}

std::string expected_summary(int status, const std::string& report, const char* file,
                             HostError host, FileCall call) {
  return summary(status, report + "\r\n", [&] {
    RunError failure;
    DosName name;
    name.text = std::string("C:\\") + file;
    failure.file = name;
    failure.host = host;
    failure.call = call;
    return std::optional<RunError>(failure);
  }());
}

struct HostCase {
  const char* label;
  // Makes the case in the mailer folder `fd`.
  std::function<void(const fs::path& fd)> arrange;
  bool mapped;     // the drive C is mapped onto the folder (TELVIX_DRIVES)
  bool as_nobody;  // run as a user that is not root
  int status;
  const char* report;
  const char* file;
  HostError host;
  FileCall call;
  // The first line told; "{fd}" stands for the mailer folder's host path.
  const char* cause;
  bool dry_run_foretells = true;
};

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0); }

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class HostFailureCallTest : public HostFolderFixture {
 protected:
  // Runs the case's call, or its dry run, in the mailer folder `fd`.
  std::string call(const HostCase& c, const fs::path& fd, bool dry) {
    std::string problem;
    auto files = HostFileSystem::create(c.mapped ? "C=" + fd.string() : "", fd.string(), &problem);
    if (!files) return "no file system: " + problem;
    files->set_lock_wait(std::chrono::milliseconds(30));
    FakeConsoleOutput output;
    FakeEnvironment environment({"DSZLOG=DSZ.LOG"});
    FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
    Remarks remarks;
    Host host{output, *files, environment, clock, "HARBOUR B", &remarks};
    const int status = dry ? dry_run(host).status : run_sequence(host);
    const std::vector<std::string> told = remarks.lines();
    return summary(status, output.bytes(), remarks.failure) + "\n" +
           (told.empty() ? std::string("nothing told") : told[0]);
  }

  // The same, in a child that has given up root's ids when the case says so.
  std::string call_as(const HostCase& c, const fs::path& fd, bool dry) {
    if (!c.as_nobody) return call(c, fd, dry);
    return in_child_process([&]() -> std::string {
      if (!become_another_user()) {
        return "the ids cannot be given up";
      }
      // Reported through the pipe, as the parent compares it.
      return "@" + call(c, fd, dry);
    });
  }
};

TEST_F(HostFailureCallTest, TheFailureNamesWhatTheHostRefused) {
  const HostCase cases[] = {
      {"a loop of links at the mailer log",
       [](const fs::path& fd) {
         fs::remove(fd / "FD.LOG");
         fs::create_symlink("FD.LOG", fd / "FD.LOG");
       },
       false, false, kExitPartly, "Other ERROR % 76  at  300 ", "FD.LOG",
       HostError(HostError::kPathNotFound, ELOOP, HostDetail::kLinkLoop), FileCall::kOpen,
       "error 76 at 300 (the mailer log): the symbolic links at FD.LOG lead round in a circle; "
       "point the link at the real file (ls -l shows where each leads)"},
      {"a link to nothing at the mailer log",
       [](const fs::path& fd) {
         fs::remove(fd / "FD.LOG");
         fs::create_symlink("gone.log", fd / "FD.LOG");
       },
       false, false, kExitPartly, "FD.LOG not found", "FD.LOG",
       HostError(HostError::kFileNotFound, ENOENT, HostDetail::kDanglingLink), FileCall::kOpen,
       "error 53 at 300 (the mailer log): FD.LOG is a symbolic link to a file that does not exist; "
       "point the link at the real file, or remove it"},
      {"a FIFO at the mailer log",
       [](const fs::path& fd) {
         fs::remove(fd / "FD.LOG");
         make_fifo(fd / "FD.LOG");
       },
       false, false, kExitPartly, "Other ERROR % 75  at  300 ", "FD.LOG",
       HostError(HostError::kAccessDenied, 0, HostDetail::kNotRegularFile), FileCall::kOpen,
       "error 75 at 300 (the mailer log): FD.LOG is a FIFO, a socket or a device, not a plain "
       "file; remove it, or correct line 2 of TELVIX.DAT"},
      {"a drive folder that cannot be listed",
       [](const fs::path& fd) { fs::permissions(fd, fs::perms(0311), fs::perm_options::replace); },
       true, true, kExitFailed, "Other ERROR % 75  at  0 ", "TELVIX.DAT",
       HostError(HostError::kAccessDenied, EACCES, HostDetail::kUnlistableFolder), FileCall::kOpen,
       "error 75 at 0 (TELVIX.DAT and the transfer log): this user may not list a folder on the "
       "path to C:\\TELVIX.DAT ({fd}/TELVIX.DAT), which TELVIX reads to find the name's spelling "
       "on disk; let this user read that folder (chmod a+r), or run TELVIX as its owner"},
      {"a missing mailer log in a folder this user may not write into",
       [](const fs::path& fd) {
         fs::remove(fd / "FD.LOG");
         for (const char* name : {"LASTCALL.1", "OUTBOUND.HIS"}) {
           fs::permissions(fd / name, fs::perms(0666), fs::perm_options::replace);
         }
         fs::permissions(fd, fs::perms(0555), fs::perm_options::replace);
       },
       false, true, kExitPartly, "Other ERROR % 75  at  300 ", "FD.LOG",
       HostError(HostError::kAccessDenied, EACCES, HostDetail::kNoPermission), FileCall::kCreate,
       "error 75 at 300 (the mailer log): this user may not create FD.LOG in its folder; run "
       "TELVIX as the mailer's user, or let this user write into the folder"},
      {"another program's read lock on LASTCALL",
       [](const fs::path& fd) {
         // An open file description of its own, as another program's is:
         // kept open, with its lock, until the test process ends.
         const int peer = ::open((fd / "LASTCALL.1").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_GE(peer, 0);
         struct flock lock {};
         lock.l_type = F_RDLCK;
         lock.l_whence = SEEK_SET;
         ASSERT_EQ(::fcntl(peer, F_OFD_SETLK, &lock), 0);
       },
       false, false, kExitFailed, "Other ERROR % 70  at  100 ", "LASTCALL.1",
       HostError(HostError::kLockViolation, 0, HostDetail::kLockHeld), FileCall::kOpen,
       "error 70 at 100 (the last-call record): another program held a lock on LASTCALL.1 for "
       "longer than TELVIX waits; let the mailer or the transfer program finish, then run the call "
       "again; TELVIX_LOCK_WAIT sets how long TELVIX waits"},
      {"a full disk under the mailer log",
       [](const fs::path& fd) {
         // The log fills its last page, and the disk has no page left for
         // its new lines.
         std::string log = example_file("FD.LOG");
         log += std::string(4096 - 2 - log.size(), 'x') + "\r\n";
         write_file(fd / "FD.LOG", log);
         const int filler = ::open((fd / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
         ASSERT_GE(filler, 0);
         const std::string block(4096, 'f');
         while (::write(filler, block.data(), block.size()) > 0) {
         }
         ::close(filler);
       },
       false, false, kExitPartly, "Other ERROR % 61  at  300 ", "FD.LOG",
       HostError(HostError::kNoSpace, ENOSPC, HostDetail::kDiskFull), FileCall::kReserve,
       "error 61 at 300 (the mailer log): the disk is full while TELVIX wrote FD.LOG; make room on "
       "the disk",
       false},
  };
  int number = 0;
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string case_folder = "case" + std::to_string(++number);
    if (c.call == FileCall::kReserve) {
      if (!mount_small_disk(case_folder, "size=64k,nr_inodes=64")) {
        ADD_FAILURE() << "mounting a tmpfs is not allowed here: " << c.label << " is not run";
        continue;
      }
    } else {
      make_folder(case_folder);
    }
    const fs::path fd = at(case_folder + "/FD");
    fs::create_directory(fd);
    for (const char* name : {"TELVIX.DAT", "DSZ.LOG", "LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"}) {
      fs::copy(kExamples / name, fd / name);
    }
    c.arrange(fd);
    if (c.as_nobody) {
      fs::permissions(root_, fs::perms(0755), fs::perm_options::replace);
      fs::permissions(at(case_folder), fs::perms(0755), fs::perm_options::replace);
    }
    std::string cause = c.cause;
    if (const std::size_t at = cause.find("{fd}"); at != std::string::npos) {
      cause.replace(at, 4, fd.string());
    }
    const std::string expected = (c.as_nobody ? "@" : "") +
                                 expected_summary(c.status, c.report, c.file, c.host, c.call) +
                                 "\n" + cause;
    // The dry run first: it leaves the folder as the call then finds it.
    if (c.dry_run_foretells) {
      EXPECT_EQ(call_as(c, fd, true), expected) << "the dry run";
    }
    EXPECT_EQ(call_as(c, fd, false), expected);
    fs::permissions(fd, fs::perms(0755), fs::perm_options::replace);
  }
}

}  // namespace
}  // namespace telvix
