// Whole runs that fail, one folder each: the RunError the trap catches
// carries what really happened (the file, what the host said and the call
// that met it, the value with the limit it passed, the line), the cause told
// on standard error says it, and the dry run, where it foretells the
// failure, catches and tells the same.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "mailerstats/records.h"
#include "run/dry_run.h"
#include "run/run_sequence.h"
#include "testing/example_mailer.h"
#include "testing/fake_console_output.h"
#include "testing/fake_file_system.h"
#include "testing/fake_process.h"
#include "testing/local_time_values.h"
#include "testing/test_support.h"
#include "testing/traced_file_system.h"
#include "testing/transfer_lines.h"

namespace telvix {
namespace {

// The error numbers and the sections of the tables below.
using error::kBadFileName;
using error::kDiskFull;
using error::kIllegalFunctionCall;
using error::kInputPastEnd;
using error::kOverflow;
using error::kPathFileAccessError;
using error::kPathNotFound;
using error::kSubscriptOutOfRange;
using error::kTypeMismatch;
using section::kHistory;
using section::kLastCall;
using section::kMailerLog;
using section::kSearch;

// The facts of a RunError laid out flat for expect_facts. The tables fill it by position, so the
// order of the members matters, and a member left off the end keeps its default, which
// expect_facts then demands: a case that names no value fails if the RunError carries one.
struct Expected {
  std::int16_t number;
  // expect_facts does not compare this one. It is checked through the console report, whose number
  // after "at" must match it.
  std::int16_t section;
  const char* file;  // the completed name the failure carries; nullptr: none
  HostError host = HostError::kNone;
  FileCall call = FileCall::kNone;
  ValueField field = ValueField::kNone;
  // The offending number after it was read and rounded: "5461.5" gives 5462 and "-0.4" gives 0. It
  // stays 0 where the failure is known by its line or its name alone.
  double value = 0;
  // What the value was reached from. For a total this is the sum before the call, 2147480000, with
  // 48213 in added; for the history it is the length of the file in bytes.
  double base = 0;
  double added = 0;
  // The bound that was passed, which may be a lower one: the count "-0.4" makes 0 rows against a
  // limit of 1.
  double limit = 0;
  std::uint64_t line = 0;
  // The name as it was written in TELVIX.DAT, for a failure that comes before the name could be
  // completed. The case that sets it, "FD?.LOG", therefore has no file.
  const char* given_name = "";
};

// One way to make a run fail, and what must be known of it afterwards. The members are filled by
// position, so a case that sets the updates must also spell out the two defaults before them.
struct FactsCase {
  const char* label;
  // Called on a folder that already holds the whole example, so it changes just what the case is
  // about.
  std::function<void(FakeFileSystem&)> arrange;
  Expected expected;
  // The cause, the first line told: the file as the sysop knows it (the
  // example folder is the working folder), and what happened.
  const char* cause;
  // False skips the dry run for the case; it does not check that the dry run succeeds. The two
  // cases that set it are the read-only LASTCALL and the full disk.
  bool dry_run_foretells = true;
  const char* command = "HARBOUR B";
  // The default stands for all three mailer files, as in a call without the option. {false, true,
  // true} leaves out LASTCALL and keeps the history and the mailer log.
  MailerFileSet updates = {};  // --only
};

const std::string kTable = "1\r\nFD.LOG\r\n";
// The three lines of a single network. They stay the same under a count of 40000 or 5461.5, so
// those cases also show that the count is judged before missing rows could give error 62.
const std::string kRows = "HARBOUR\r\nRelayNode\r\nharb\r\n";

// The sizes sit just past a limit. The history of 3,342,234 bytes is 32,767 records of 102 bytes,
// so the next would be number 32,768. The full disk has room for the history's 102 bytes and 20
// more, while the log's three lines need 35 + 54 + 55 = 144, so the failure comes when room is
// reserved for them.
const FactsCase kFactsCases[] = {
    {"a count past the reals",
     [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", kTable + "1D999\r\n" + kRows); },
     {kOverflow,
      kSearch,
      "C:\\TELVIX.DAT",
      {},
      {},
      ValueField::kNetworkCount,
      std::numeric_limits<double>::infinity(),
      0,
      0,
      std::numeric_limits<double>::max()},
     "error 6 at 0 (TELVIX.DAT and the transfer log): the count of networks on line 3 of "
     "TELVIX.DAT, \"1D999\", is past what a number holds; write the number of networks that follow "
     "(1 to 5,461) there"},
    {"a count past 16 bits",
     [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", kTable + "40000\r\n" + kRows); },
     {kOverflow, kSearch, "C:\\TELVIX.DAT", {}, {}, ValueField::kNetworkCount, 40000, 0, 0, 32767},
     "error 6 at 0 (TELVIX.DAT and the transfer log): the count of networks on line 3 of "
     "TELVIX.DAT, \"40000\", passes 32767; write the number of networks that follow (1 to 5,461) "
     "there"},
    {"a count of more rows than a table holds",
     [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", kTable + "5461.5\r\n" + kRows); },
     {kSubscriptOutOfRange,
      kSearch,
      "C:\\TELVIX.DAT",
      {},
      {},
      ValueField::kNetworkCount,
      5462,
      0,
      0,
      5461},
     "error 9 at 0 (TELVIX.DAT and the transfer log): the count of networks on line 3 of "
     "TELVIX.DAT, \"5461.5\", makes 5,462 rows, past 5,461; write the number of networks that "
     "follow (1 to 5,461) there"},
    {"a count of no row",
     [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", kTable + "-0.4\r\n" + kRows); },
     {kSubscriptOutOfRange,
      kSearch,
      "C:\\TELVIX.DAT",
      {},
      {},
      ValueField::kNetworkCount,
      0,
      0,
      0,
      1},
     "error 9 at 0 (TELVIX.DAT and the transfer log): the count of networks on line 3 of "
     "TELVIX.DAT, \"-0.4\", makes 0 rows, fewer than 1; write the number of networks that follow "
     "(1 to 5,461) there"},
    {"a count whose type letter it does not fit",
     [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", kTable + "1.5%\r\n" + kRows); },
     {kTypeMismatch, kSearch, "C:\\TELVIX.DAT", {}, {}, ValueField::kNetworkCount, 1.5},
     "error 13 at 0 (TELVIX.DAT and the transfer log): the count of networks on line 3 of "
     "TELVIX.DAT, \"1.5%\", has a type letter (% or &) that its value does not fit; write the "
     "number of networks that follow (1 to 5,461) there"},
    {"a line of TELVIX.DAT too long for a text",
     [](FakeFileSystem& fs) {
       fs.add_file("C:\\TELVIX.DAT", "1\r\n" + std::string(32767, 'L') + "\r\n1\r\n" + kRows);
     },
     {kIllegalFunctionCall,
      kSearch,
      "C:\\TELVIX.DAT",
      {},
      {},
      ValueField::kLineLength,
      32767,
      0,
      0,
      32766,
      2},
     "error 5 at 0 (TELVIX.DAT and the transfer log): line 2 of TELVIX.DAT is longer than 32,766 "
     "bytes, the most a line holds; shorten the line"},
    {"TELVIX.DAT ends before its rows",
     [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", kTable + "1\r\nHARBOUR\r\n"); },
     {kInputPastEnd, kSearch, "C:\\TELVIX.DAT", {}, {}, {}, 0, 0, 0, 0, 5},
     "error 62 at 0 (TELVIX.DAT and the transfer log): TELVIX.DAT ends after line 4, before the "
     "lines its count of networks needs; it needs three lines, then three per network, each ended "
     "by CR LF (a file saved with LF line ends is one line to TELVIX)"},
    {"a mailer log name that DOS refuses",
     [](FakeFileSystem& fs) { fs.add_file("C:\\TELVIX.DAT", "1\r\nFD?.LOG\r\n1\r\n" + kRows); },
     {kBadFileName, kMailerLog, nullptr, {}, {}, {}, 0, 0, 0, 0, 0, "FD?.LOG"},
     "error 64 at 300 (the mailer log): \"FD?.LOG\" breaks the DOS rules for a name (no * ? + , ; "
     "= [ ] | \" or control character, one dot, 8.3 parts, at most 129 characters); correct line 2 "
     "of TELVIX.DAT"},
    {"a transfer log of one line too many",
     [](FakeFileSystem& fs) {
       // One line more than the 16,383 that fit. The lines are alike and complete, so their number
       // is the only thing wrong.
       fs.add_file("C:\\DSZ.LOG",
                   repeated(16384, log_line({'Z', "C:\\PKT\\HARB.QWK", "48213", "1605"})));
     },
     {kSubscriptOutOfRange,
      kSearch,
      "C:\\DSZ.LOG",
      {},
      {},
      ValueField::kLogLines,
      16384,
      0,
      0,
      16383},
     "error 9 at 0 (TELVIX.DAT and the transfer log): DSZ.LOG has 16,384 lines, more than the "
     "16,383 TELVIX holds; empty the transfer log before each call"},
    {"a transfer-log line too long for a text",
     [](FakeFileSystem& fs) {
       fs.add_file("C:\\DSZ.LOG", example_file("DSZ.LOG") + std::string(40000, 'x') + "\r\n");
     },
     {kIllegalFunctionCall,
      kSearch,
      "C:\\DSZ.LOG",
      {},
      {},
      ValueField::kLineLength,
      32767,
      0,
      0,
      32766,
      5},
     "error 5 at 0 (TELVIX.DAT and the transfer log): line 5 of DSZ.LOG is longer than 32,766 "
     "bytes, the most a line holds; empty the transfer log before each call"},
    {"a Z line the cuts cannot take apart",
     [](FakeFileSystem& fs) { fs.add_file("C:\\DSZ.LOG", example_file("DSZ.LOG") + "Z 12\r\n"); },
     {kIllegalFunctionCall, kSearch, "C:\\DSZ.LOG", {}, {}, {}, 0, 0, 0, 0, 5},
     "error 5 at 0 (TELVIX.DAT and the transfer log): line 5 of DSZ.LOG cannot be taken apart: it "
     "is empty or of one character, or a Z line that ends before its fields do; remove such lines, "
     "or empty the log before each call"},
    {"a byte count past the reals",
     [](FakeFileSystem& fs) {
       // Unlike the same "1D999" as a count of networks, which is carried as infinity with its
       // limit, this failure names only the field and the line, and leaves value and limit 0.
       fs.add_file("C:\\DSZ.LOG",
                   example_file("DSZ.LOG") + log_line({'Z', "C:\\PKT\\X.ZIP", "1D999", "1605"}));
     },
     {kOverflow, kSearch, "C:\\DSZ.LOG", {}, {}, ValueField::kByteCount, 0, 0, 0, 0, 5},
     "error 6 at 0 (TELVIX.DAT and the transfer log): the byte count on line 5 of DSZ.LOG is past "
     "what a number holds; correct the line, or empty the transfer log before each call"},
    {"a received total that passes 32 bits",
     [](FakeFileSystem& fs) {
       // The old total and the 48,213 bytes received each fit in 32 bits, but their sum,
       // 2147528213, is 44,566 past 2147483647.
       fs.add_file("C:\\LASTCALL.1", last_call_with_received_total(2147480000));
     },
     {kOverflow,
      kLastCall,
      "C:\\LASTCALL.1",
      {},
      {},
      ValueField::kReceivedTotal,
      2147480000.0 + 48213,
      2147480000,
      48213,
      2147483647},
     "error 6 at 100 (the last-call record): the received total of LASTCALL.1, 2147480000 + 48213, "
     "passes 2147483647; let the mailer begin a new day's totals, or set the total back by hand "
     "(telvix-dump shows it)"},
    {"a history of 32,767 records",
     [](FakeFileSystem& fs) { fs.add_file("C:\\OUTBOUND.HIS", std::string(3342234, '\0')); },
     {kOverflow,
      kHistory,
      "C:\\OUTBOUND.HIS",
      {},
      {},
      ValueField::kHistoryRecord,
      32768,
      3342234,
      0,
      32767},
     "error 6 at 200 (the history): OUTBOUND.HIS is 3,342,234 bytes: the next record would be "
     "number 32,768, past 32,767; move it aside, so that the mailer and TELVIX begin a new history "
     "(telvix-dump still reads the old one)"},
    {"a packet too large for the history's byte count",
     [](FakeFileSystem& fs) {
       // The lowest 32-bit total, so that adding 3000000000 gives 852516352, which fits. The total
       // then cannot be what fails, and the byte count for the history record is left as the
       // cause. It is written as a subtraction because 2147483648 is no int literal.
       fs.add_file("C:\\LASTCALL.1", last_call_with_received_total(-2147483647 - 1));
       fs.add_file("C:\\DSZ.LOG", example_file("DSZ.LOG") +
                                      log_line({'Z', "C:\\PKT\\HARB.QWK", "3000000000", "1605"}));
     },
     {kOverflow,
      kLastCall,
      nullptr,
      {},
      {},
      ValueField::kReceivedBytes,
      3000000000.0,
      0,
      0,
      2147483647},
     "error 6 at 100 (the last-call record): the .QWK's byte count in the transfer log, "
     "3000000000, passes 2147483647, the most a history record holds; correct the byte count in "
     "the transfer log",
     true,
     "HARBOUR D"},
    {"a packet too large for a total, LASTCALL left out",
     [](FakeFileSystem& fs) {
       // The same packet, but the old total of LASTCALL plays no part: base is 0 and the byte
       // count alone passes the limit. The failure still belongs to the last-call section and
       // carries no file, though that file is not among the updates.
       fs.add_file("C:\\DSZ.LOG", example_file("DSZ.LOG") +
                                      log_line({'Z', "C:\\PKT\\HARB.QWK", "3000000000", "1605"}));
     },
     {kOverflow,
      kLastCall,
      nullptr,
      {},
      {},
      ValueField::kReceivedTotal,
      3000000000.0,
      0,
      3000000000.0,
      2147483647},
     "error 6 at 100 (the last-call record): the .QWK's byte count in the transfer log, "
     "3000000000, passes 2147483647, the most a total holds; correct the byte count in the "
     "transfer log",
     true,
     "HARBOUR D",
     {false, true, true}},
    {"a read-only LASTCALL",
     [](FakeFileSystem& fs) { fs.set_read_only("C:\\LASTCALL.1", true); },
     {kPathFileAccessError, kLastCall, "C:\\LASTCALL.1",
      HostError(HostError::kAccessDenied, 0, HostDetail::kReadOnlyFile), FileCall::kOpen},
     "error 75 at 100 (the last-call record): LASTCALL.1 is read-only (it has no write "
     "permission); give it write permission (chmod u+w) if it is the mailer's own",
     false},
    {"a missing mailer log in a folder this user may not write into",
     [](FakeFileSystem& fs) {
       // Both changes are needed. Without the log the run has to create it, and the folder then
       // refuses the create; a log that was there would only have to be opened.
       fs.remove_file("C:\\FD.LOG");
       fs.set_folder_writable("C:\\", false);
     },
     {kPathFileAccessError, kMailerLog, "C:\\FD.LOG",
      HostError(HostError::kAccessDenied, EACCES, HostDetail::kNoPermission), FileCall::kCreate},
     "error 75 at 300 (the mailer log): this user may not create FD.LOG in its folder; run TELVIX "
     "as the mailer's user, or let this user write into the folder"},
    {"a full disk under the mailer log's lines",
     [](FakeFileSystem& fs) { fs.set_disk_capacity(fs.used_bytes() + 102 + 20); },
     {kDiskFull, kMailerLog, "C:\\FD.LOG",
      HostError(HostError::kNoSpace, ENOSPC, HostDetail::kDiskFull), FileCall::kReserve},
     "error 61 at 300 (the mailer log): the disk is full while TELVIX wrote FD.LOG; make room on "
     "the disk",
     false},
};

// What a run left behind, in one shape for the real and the dry run, so that the two can be
// compared member by member.
struct Caught {
  int status = -1;
  std::string console;
  // Empty when no failure was caught, so test it before reading through it.
  std::optional<RunError> failure;
  // The first line is the cause, which the tests compare in full. Further lines may follow it.
  std::vector<std::string> told;  // on standard error
};

// Makes one call, real or dry, with the same surroundings. A real run changes the file system it
// is given, so a caller who needs the folder as it was must copy it first.
Caught run(FileSystem& fs, const char* command, bool dry, const MailerFileSet& updates = {}) {
  FakeConsoleOutput output;
  FakeEnvironment environment({"DSZLOG=DSZ.LOG"});
  // A fixed time, so that two runs on equal folders show the same bytes on the console.
  FakeClock clock(local_microseconds_of(LocalTime{1995, 3, 14, 21, 4, 37}));
  Remarks remarks;
  // The host only points at the remarks, which are filled while the run goes on. They are read
  // after it has ended and copied out before both go out of scope.
  Host host{output, fs, environment, clock, command, &remarks};
  host.updates = updates;
  Caught caught;
  caught.status = dry ? dry_run(host).status : run_sequence(host);
  caught.console = output.bytes();
  caught.failure = remarks.failure;
  caught.told = remarks.lines();
  return caught;
}

// Uses EXPECT throughout, so one bad case shows all its wrong facts together. The section is left
// to the caller, who finds it in the report or the cause.
void expect_facts(const RunError& failure, const Expected& expected) {
  EXPECT_EQ(failure.number, expected.number);
  // "(none)" stands in on both sides for a missing file, so a null pointer is never compared as
  // text, and a file on one side only shows up as a difference.
  EXPECT_EQ(failure.file ? failure.file->text : "(none)",
            expected.file != nullptr ? expected.file : "(none)");
  EXPECT_EQ(failure.given_name, expected.given_name);
  EXPECT_EQ(failure.host.kind, expected.host.kind);
  EXPECT_EQ(failure.host.errno_value, expected.host.errno_value);
  EXPECT_EQ(failure.host.detail, expected.host.detail) << host_detail_name(failure.host.detail);
  EXPECT_EQ(failure.call, expected.call);
  EXPECT_EQ(failure.value.field, expected.field);
  // An exact comparison is enough: the expected numbers are infinity, whole numbers or 1.5, all of
  // which a double holds without rounding.
  EXPECT_EQ(failure.value.value, expected.value);
  EXPECT_EQ(failure.value.base, expected.base);
  EXPECT_EQ(failure.value.added, expected.added);
  EXPECT_EQ(failure.value.limit, expected.limit);
  EXPECT_EQ(failure.line, expected.line);
}

TEST(FailureFactsTest, EachFailureCarriesWhatReallyHappened) {
  for (const FactsCase& c : kFactsCases) {
    SCOPED_TRACE(c.label);
    FakeFileSystem fs;
    add_example_folder(fs);
    c.arrange(fs);
    // Taken after the case was arranged and before the real run changes the folder, so that the
    // dry run meets the same fault from the same start.
    FakeFileSystem before = fs;
    const Caught real = run(fs, c.command, false, c.updates);
    // This ASSERT guards the dereference below. When it fails it leaves the whole test, so the
    // cases after this one are not run.
    ASSERT_TRUE(real.failure.has_value()) << real.console;
    expect_facts(*real.failure, c.expected);
    ASSERT_FALSE(real.told.empty());
    EXPECT_EQ(real.told[0], c.cause);
    // The spacing is part of what is checked: two spaces on either side of "at" and one before the
    // line end, as in "Other ERROR % 6  at  0 ". This is where the expected section is compared.
    const std::string report = "Other ERROR % " + std::to_string(c.expected.number) + "  at  " +
                               std::to_string(c.expected.section) + " \r\n";
    EXPECT_TRUE(real.console.ends_with(report)) << real.console;
    if (!c.dry_run_foretells) continue;
    SCOPED_TRACE("the dry run");
    const Caught dry = run(before, c.command, true, c.updates);
    EXPECT_EQ(dry.status, real.status);
    // The dry run must show the same bytes as the real one, including whatever came before the
    // report.
    EXPECT_EQ(dry.console, real.console);
    ASSERT_TRUE(dry.failure.has_value());
    expect_facts(*dry.failure, c.expected);
    ASSERT_FALSE(dry.told.empty());
    EXPECT_EQ(dry.told[0], c.cause);
  }
}

// An error that the host reports, injected where the call meets it: the
// failure carries the kind, the errno and the detail as the host gave them,
// and the call that met them.
TEST(FailureFactsTest, AHostErrorTravelsWithTheFailure) {
  // One error of the host and where it strikes. The key serves twice, to find the operation in the
  // trace and as the completed name the failure must carry.
  struct HostCase {
    const char* label;
    const char* key;  // the file of the failing operation
    TracedFileSystem::Kind kind;
    // The same call as the kind above, in the terms a RunError uses; the two must be kept in step.
    FileCall file_call;
    HostError error;
    std::int16_t number;
    std::int16_t section;
    const char* cause;  // the first line told
  };
  // In these cases the number follows the kind of error, while the detail only changes the words:
  // an I/O error gives 75 with the device detail and without it.
  const HostCase cases[] = {
      {"a link loop at the mailer log", "C:\\FD.LOG", TracedFileSystem::Kind::kOpen,
       FileCall::kOpen, HostError(HostError::kPathNotFound, ELOOP, HostDetail::kLinkLoop),
       kPathNotFound, kMailerLog,
       "error 76 at 300 (the mailer log): the symbolic links at FD.LOG lead round in a circle; "
       "point the link at the real file (ls -l shows where each leads)"},
      {"a device error on the history's sync", "C:\\OUTBOUND.HIS", TracedFileSystem::Kind::kSync,
       FileCall::kSync, HostError(HostError::kIoError, EIO, HostDetail::kDeviceError),
       kPathFileAccessError, kHistory,
       "error 75 at 200 (the history): the disk failed while TELVIX synced OUTBOUND.HIS to the "
       "disk (a device error); check the disk and the kernel's log (dmesg)"},
      {"a device error on LASTCALL's write", "C:\\LASTCALL.1", TracedFileSystem::Kind::kWrite,
       FileCall::kWrite, HostError(HostError::kIoError, EIO, HostDetail::kDeviceError),
       kPathFileAccessError, kLastCall,
       "error 75 at 100 (the last-call record): the disk failed while TELVIX wrote LASTCALL.1 (a "
       "device error); check the disk and the kernel's log (dmesg)"},
      {"a folder that cannot be listed, at the transfer log", "C:\\DSZ.LOG",
       TracedFileSystem::Kind::kOpen, FileCall::kOpen,
       HostError(HostError::kAccessDenied, EACCES, HostDetail::kUnlistableFolder),
       kPathFileAccessError, kSearch,
       "error 75 at 0 (TELVIX.DAT and the transfer log): this user may not list a folder on the "
       "path to DSZ.LOG, which TELVIX reads to find the name's spelling on disk; let this user "
       "read that folder (chmod a+r), or run TELVIX as its owner"},
      {"a full quota on the mailer log's room", "C:\\FD.LOG", TracedFileSystem::Kind::kReserve,
       FileCall::kReserve, HostError(HostError::kNoSpace, EDQUOT, HostDetail::kQuotaFull),
       kDiskFull, kMailerLog,
       "error 61 at 300 (the mailer log): this user's disk quota is used up while TELVIX wrote "
       "FD.LOG; make room, or raise the quota"},
      // Without a detail, the host's own words for the errno.
      {"an I/O error on the mailer log's read", "C:\\FD.LOG", TracedFileSystem::Kind::kRead,
       FileCall::kRead, HostError(HostError::kIoError, EIO), kPathFileAccessError, kMailerLog,
       "error 75 at 300 (the mailer log): the host failed while TELVIX read FD.LOG (the host "
       "said: Input/output error); check the disk and the kernel's log (dmesg)"},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.label);
    FakeFileSystem fs;
    add_example_folder(fs);
    // The operation: the first of its kind on the file in a clean run.
    FakeFileSystem clean = fs;
    // The trace is made on the copy, so the updates of this run do not reach the folder in which
    // the failing run starts.
    TracedFileSystem traced(clean);
    ASSERT_EQ(run(traced, "HARBOUR B", false).status, kExitDone);
    // Operations are numbered from 1, so the check below takes 0 to mean that the clean run had
    // none of this kind on the file. Without it the case could go on with no fault set.
    const std::size_t operation = operation_number(traced.calls(), c.kind, c.key);
    ASSERT_GT(operation, 0u);
    // The number taken from the clean run is good here because both runs start from equal folders
    // with the same call and clock, and so do the same operations up to the one that fails.
    fs.fail_operation(operation, c.error);
    const Caught real = run(fs, "HARBOUR B", false);
    ASSERT_TRUE(real.failure.has_value());
    // The members not given keep their defaults, so the failure must carry no value, no line and
    // no given name beside the host's error.
    Expected expected{c.number, c.section, c.key, c.error, c.file_call};
    expect_facts(*real.failure, expected);
    ASSERT_FALSE(real.told.empty());
    EXPECT_EQ(real.told[0], c.cause);
  }
}

}  // namespace
}  // namespace telvix
