#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/file_channel.h"
#include "common/file_channel_test.h"
#include "common/run_error.h"

namespace telvix {
namespace {

// The RunErrors of the tables below.
using error::kDiskFull;
using error::kFileNotFound;
using error::kPathFileAccessError;
using error::kPathNotFound;
using error::kPermissionDenied;
using error::kTooManyFiles;

// Every host error but kNone, in the order of the tables below.
constexpr std::array<HostError, 7> kHostErrors = {
    HostError::kFileNotFound,  HostError::kPathNotFound,  HostError::kAccessDenied,
    HostError::kLockViolation, HostError::kDirectoryFull, HostError::kNoSpace,
    HostError::kIoError};

// The file-system call of each kind the watched disk logs.
FileCall file_call_of(const std::string& kind) {
  const std::pair<const char*, FileCall> calls[] = {
      {"open", FileCall::kOpen},
      {"create", FileCall::kCreate},
      {"read", FileCall::kRead},
      {"length", FileCall::kLength},
      {"write", FileCall::kWrite},
      {"truncate", FileCall::kTruncate},
      {"sync", FileCall::kSync},
      {"close", FileCall::kClose},
      {"lock", FileCall::kLock},
      {"reserve", FileCall::kReserve},
      {"syncfolder", FileCall::kSyncFolder},
  };
  for (const auto& [name, call] : calls) {
    if (kind == name) return call;
  }
  ADD_FAILURE() << "no call " << kind;
  return FileCall::kNone;
}

// RunError 61 on the file, from the reservation that found no room, or from
// the write that the full disk cut short, which tells why beside its count.
void expect_full_disk(const RunError& failure, bool reserved) {
  EXPECT_EQ(failure.number, error::kDiskFull);
  EXPECT_EQ(failure.file ? failure.file->text : "", kPath);
  EXPECT_EQ(failure.call, reserved ? FileCall::kReserve : FileCall::kWrite);
  EXPECT_EQ(failure.host.kind, reserved ? HostError::kNoSpace : HostError::kNone);
  EXPECT_EQ(failure.host.errno_value, ENOSPC);
  EXPECT_EQ(failure.host.detail, HostDetail::kDiskFull);
}

TEST_F(FileChannelTest, DiskFullLeavesTheFileAsItWas) {
  // The disk takes 50 more bytes: the record's 102 and the lines' 1000 find
  // no room. Where the room is reserved first, nothing is written; where the
  // file system cannot reserve, the write is cut short and what it wrote is
  // taken back. Either way the file is as it was, and synced when it changed.
  struct Case {
    const char* label;
    bool reserves;
    std::string kinds;
  };
  const Case record_cases[] = {
      {"room reserved", true, "open lock length read reserve close"},
      {"no reservation", false, "open lock length read reserve write write truncate sync close"},
  };
  for (const Case& c : record_cases) {
    SCOPED_TRACE(std::string("record, ") + c.label);
    WatchedFileSystem fresh;
    fresh.reserves = c.reserves;
    fresh.add_file(kPath, pattern(153));  // a damaged length: record 2 covers bytes 102-152
    fresh.set_disk_capacity(153 + 50);
    FileChannel channel(fresh);
    RecordFile& file = open_record_file(channel, kName, 102);
    lock_records(file, 1, 0);
    const std::optional<RunError> failure =
        failure_raised([&] { write_record(file, 2, std::string(102, 'W')); });
    ASSERT_TRUE(failure.has_value());
    expect_full_disk(*failure, c.reserves);
    close_record_file(file);
    EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
    EXPECT_BYTES_EQ(pattern(153), fresh.contents(kPath).value_or("<no file>"));
    EXPECT_EQ(fresh.kinds(), c.kinds);
    EXPECT_EQ(fresh.open_handle_count(), 0U);
  }

  const std::string marked = "OLD\r\n\x1A" + pattern(40);
  const Case text_cases[] = {
      {"room reserved", true, "open lock length read truncate reserve write truncate sync close"},
      {"no reservation", false,
       "open lock length read truncate reserve write write truncate sync close"},
  };
  for (const Case& c : text_cases) {
    SCOPED_TRACE(std::string("text, ") + c.label);
    WatchedFileSystem fresh;
    fresh.reserves = c.reserves;
    fresh.add_file(kPath, marked);
    fresh.set_disk_capacity(marked.size() + 50);
    FileChannel channel(fresh);
    TextFile& file = open_append(channel, kName);
    for (int i = 0; i < 10; ++i) write_line(file, pattern(98));
    const std::optional<RunError> failure = failure_raised([&] { close_file(file); });
    ASSERT_TRUE(failure.has_value());
    expect_full_disk(*failure, c.reserves);
    EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
    EXPECT_BYTES_EQ(marked, fresh.contents(kPath).value_or("<no file>"));
    EXPECT_EQ(fresh.kinds(), c.kinds);
    EXPECT_EQ(fresh.open_handle_count(), 0U);
  }
}

// --- Opening ---

TEST_F(FileChannelTest, OpenFailuresFromTheDisk) {
  struct Case {
    const char* label;
    std::function<void(FakeFileSystem&)> setup;
    std::int16_t input;
    std::int16_t append;
    std::int16_t record;
  };
  const Case cases[] = {
      {"existing file", [](FakeFileSystem& d) { d.add_file(kPath, "X"); }, kNoError, kNoError,
       kNoError},
      {"missing file", [](FakeFileSystem&) {}, error::kFileNotFound, kNoError, kNoError},
      {"read-only file",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_read_only(kPath, true);
       },
       kNoError, error::kPathFileAccessError, error::kPathFileAccessError},
      {"locked file",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_locked(kPath, true);
       },
       error::kPermissionDenied, error::kPermissionDenied, error::kPermissionDenied},
      {"lock let go within the wait",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_locked(kPath, true, 2);
       },
       kNoError, kNoError, kNoError},
      {"a folder of that name", [](FakeFileSystem& d) { d.add_folder(kPath); },
       error::kPathFileAccessError, error::kPathFileAccessError, error::kPathFileAccessError},
      {"full folder", [](FakeFileSystem& d) { d.set_folder_capacity(0); }, error::kFileNotFound,
       error::kTooManyFiles, error::kTooManyFiles},
      {"full folder, file there",
       [](FakeFileSystem& d) {
         d.add_file(kPath, "X");
         d.set_folder_capacity(1);
       },
       kNoError, kNoError, kNoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    struct Open {
      const char* what;
      std::function<void(FileChannel&)> call;
      std::int16_t error;
    };
    const Open opens[] = {
        {"open_input", [](FileChannel& ch) { open_input(ch, kName); }, c.input},
        {"open_append", [](FileChannel& ch) { open_append(ch, kName); }, c.append},
        {"open_record_file", [](FileChannel& ch) { open_record_file(ch, kName, 102); }, c.record},
    };
    for (const Open& open : opens) {
      SCOPED_TRACE(open.what);
      FakeFileSystem fresh;
      c.setup(fresh);
      const std::optional<std::string> before = fresh.contents(kPath);
      FileChannel channel(fresh);
      EXPECT_EQ(error_of([&] { open.call(channel); }), open.error);
      EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
      EXPECT_EQ(fresh.open_handle_count(), 0U);
      // A failed open changes nothing; a successful one creates a missing file.
      if (open.error != kNoError || before) {
        EXPECT_EQ(fresh.contents(kPath), before);
      } else {
        EXPECT_NE(std::string(open.what), "open_input");
        EXPECT_EQ(fresh.contents(kPath), "");
      }
    }
  }
}

// --- Every host error of every call ---

struct Scenario {
  const char* label;
  std::optional<std::string> before;
  std::function<void(FileChannel&)> steps;
};

const Scenario kRead = {"read", "A\r\nB\r\n", [](FileChannel& channel) {
                          TextFile& file = open_input(channel, kName);
                          read_line(file);
                          read_line(file);
                          at_end(file);
                          close_file(file);
                        }};

const Scenario kAppendExisting = {"append", "OLD\r\n", [](FileChannel& channel) {
                                    TextFile& file = open_append(channel, kName);
                                    write_line(file, "NEW");
                                    close_file(file);
                                  }};

const Scenario kAppendMissing = {"append to a missing file", std::nullopt, kAppendExisting.steps};

const Scenario kAppendAtMark = {"append at a mark",
                                "OLD\x1A"
                                "0123456789",
                                kAppendExisting.steps};

const Scenario kRecord = {"record", pattern(300), [](FileChannel& channel) {
                            RecordFile& file = open_record_file(channel, kName, 102);
                            lock_records(file, 1, 1);
                            Text area(102, '\0');
                            read_record(file, 1, area);
                            write_record(file, 1, std::string(102, 'W'));
                            file_length(file);
                            close_record_file(file);
                          }};

const Scenario kRecordMissing = {"record of a missing file", std::nullopt, kRecord.steps};

// The RunError for each entry of kHostErrors.
using HostErrorMapping = std::array<std::int16_t, 7>;

struct MappingCase {
  const Scenario* scenario;
  const char* call;  // the kind of the failing call, to show the count is right
  std::size_t operation;
  HostErrorMapping errors;
};

// What a failing call comes to, for the host errors in kHostErrors' order:
// FileNotFound, PathNotFound, AccessDenied, LockViolation, DirectoryFull,
// NoSpace, IoError.
constexpr HostErrorMapping kReadOpenFailure = {
    kFileNotFound, kPathNotFound, kPathFileAccessError, kPermissionDenied,
    kFileNotFound, kFileNotFound, kFileNotFound};
constexpr HostErrorMapping kUpdateOpenFailure = {
    kPathFileAccessError, kPathNotFound,        kPathFileAccessError, kPermissionDenied,
    kPathFileAccessError, kPathFileAccessError, kPathFileAccessError};
// The open of a text file that the create before it just made.
constexpr HostErrorMapping kAppendReopenFailure = {
    kFileNotFound,        kPathNotFound,        kPathFileAccessError, kPermissionDenied,
    kPathFileAccessError, kPathFileAccessError, kPathFileAccessError};
constexpr HostErrorMapping kAppendCreateFailure = {
    kFileNotFound, kPathNotFound,        kPathFileAccessError, kPathFileAccessError,
    kTooManyFiles, kPathFileAccessError, kPathFileAccessError};
constexpr HostErrorMapping kRecordCreateFailure = {
    kPathFileAccessError, kPathNotFound,        kPathFileAccessError, kPathFileAccessError,
    kTooManyFiles,        kPathFileAccessError, kPathFileAccessError};
constexpr HostErrorMapping kReadFailure = {
    kPathFileAccessError, kPathFileAccessError, kPathFileAccessError, kPermissionDenied,
    kPathFileAccessError, kPathFileAccessError, kPathFileAccessError};
constexpr HostErrorMapping kWriteFailure = {kPathFileAccessError, kPathFileAccessError,
                                            kPathFileAccessError, kPermissionDenied,
                                            kPathFileAccessError, kDiskFull,
                                            kPathFileAccessError};
constexpr HostErrorMapping kNoFailure = {kNoError, kNoError, kNoError, kNoError,
                                         kNoError, kNoError, kNoError};

const MappingCase kMappingCases[] = {
    {&kRead, "open", 1, kReadOpenFailure},
    {&kRead, "read", 2, kReadFailure},
    {&kRead, "read", 3, kReadFailure},
    {&kRead, "close", 4, kNoFailure},
    // A file missing at the open is created; here it exists, so the create fails.
    {&kAppendExisting, "open", 1, kUpdateOpenFailure},
    {&kAppendExisting, "lock", 2, kWriteFailure},
    {&kAppendExisting, "length", 3, kReadFailure},
    {&kAppendExisting, "read", 4, kReadFailure},
    {&kAppendExisting, "reserve", 5, kWriteFailure},
    {&kAppendExisting, "write", 6, kWriteFailure},
    {&kAppendExisting, "sync", 7, kWriteFailure},
    {&kAppendExisting, "close", 8, kWriteFailure},
    {&kAppendMissing, "create", 2, kAppendCreateFailure},
    {&kAppendMissing, "open", 3, kAppendReopenFailure},
    {&kAppendMissing, "length", 5, kReadFailure},
    {&kAppendMissing, "write", 7, kWriteFailure},
    {&kAppendMissing, "syncfolder", 9, kWriteFailure},
    {&kAppendAtMark, "truncate", 5, kWriteFailure},
    {&kRecord, "open", 1, kUpdateOpenFailure},
    {&kRecord, "lock", 2, kWriteFailure},
    {&kRecord, "read", 3, kReadFailure},
    {&kRecord, "length", 4, kReadFailure},  // measured by the write
    {&kRecord, "read", 5, kReadFailure},    // the old bytes the write covers
    {&kRecord, "write", 6, kWriteFailure},
    {&kRecord, "length", 7, kReadFailure},
    {&kRecord, "sync", 8, kWriteFailure},
    {&kRecord, "close", 9, kWriteFailure},
    {&kRecordMissing, "create", 2, kRecordCreateFailure},
    {&kRecordMissing, "open", 3, kUpdateOpenFailure},
    {&kRecordMissing, "reserve", 7, kWriteFailure},
    {&kRecordMissing, "syncfolder", 11, kWriteFailure},
};

TEST_F(FileChannelTest, EveryHostErrorMapsToItsRunError) {
  for (const MappingCase& c : kMappingCases) {
    for (std::size_t i = 0; i < kHostErrors.size(); ++i) {
      SCOPED_TRACE(std::string(c.scenario->label) + ", " + c.call + " fails with " +
                   host_error_name(kHostErrors[i]));
      WatchedFileSystem fresh;
      if (c.scenario->before) fresh.add_file(kPath, *c.scenario->before);
      // What the host said beside the kind travels with the failure.
      const HostError injected(kHostErrors[i].kind, 1000 + static_cast<int>(i),
                               HostDetail::kDeviceError);
      fresh.fail_operation(c.operation, injected);
      FileChannel channel(fresh);
      const std::optional<RunError> failure = failure_raised([&] { c.scenario->steps(channel); });
      EXPECT_EQ(failure ? failure->number : kNoError, c.errors[i]);
      ASSERT_GE(fresh.calls.size(), c.operation);
      EXPECT_EQ(fresh.calls[c.operation - 1].kind, c.call);
      if (failure) {
        ASSERT_TRUE(failure->file.has_value());
        EXPECT_EQ(failure->file->text, kPath);
        // A file missing at its open is created, and the create, over the
        // file that is there, is what fails.
        const bool create_follows = std::string(c.call) == "open" && c.operation == 1 &&
                                    c.scenario->before && c.scenario != &kRead &&
                                    injected == HostError::kFileNotFound;
        const HostError host =
            create_follows ? HostError(HostError::kAccessDenied, EEXIST) : injected;
        EXPECT_EQ(failure->call, create_follows ? FileCall::kCreate : file_call_of(c.call));
        EXPECT_EQ(failure->host.kind, host.kind);
        EXPECT_EQ(failure->host.errno_value, host.errno_value);
        EXPECT_EQ(failure->host.detail, host.detail);
      }
      EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
      EXPECT_EQ(fresh.open_handle_count(), 0U);
    }
  }
}

// A name that stands for several host entries is refused wherever a name is
// looked up, by an open or a create, and the file is left as it was.
TEST_F(FileChannelTest, NameClashIsAnAccessError) {
  std::size_t tried = 0;
  for (const MappingCase& c : kMappingCases) {
    if (std::string(c.call) != "open" && std::string(c.call) != "create") continue;
    SCOPED_TRACE(std::string(c.scenario->label) + ", " + c.call + " " +
                 std::to_string(c.operation) + " finds a name clash");
    WatchedFileSystem fresh;
    if (c.scenario->before) fresh.add_file(kPath, *c.scenario->before);
    fresh.fail_operation(c.operation, HostError::kNameClash);
    FileChannel channel(fresh);
    EXPECT_EQ(error_of([&] { c.scenario->steps(channel); }), error::kPathFileAccessError);
    EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
    EXPECT_EQ(fresh.open_handle_count(), 0U);
    // The open that follows a create finds the new, empty file left behind.
    const bool after_create = std::string(c.call) == "open" && c.operation > 1;
    EXPECT_EQ(fresh.contents(kPath), after_create ? std::string() : c.scenario->before);
    ++tried;
  }
  EXPECT_EQ(tried, 7U);
}

// Every call of a short sequence failing in turn: the error, no handle left,
// and what the file holds afterwards.
struct InjectionCase {
  std::size_t operation;
  std::int16_t error;
  std::string after;
};

void check_injections(const Scenario& scenario, const std::string& clean_kinds,
                      const std::vector<InjectionCase>& cases) {
  {
    WatchedFileSystem clean;
    if (scenario.before) clean.add_file(kPath, *scenario.before);
    FileChannel channel(clean);
    scenario.steps(channel);
    EXPECT_EQ(clean.kinds(), clean_kinds);
  }
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(std::string(scenario.label) + ", operation " + std::to_string(c.operation));
    WatchedFileSystem trial;
    if (scenario.before) trial.add_file(kPath, *scenario.before);
    trial.fail_operation(c.operation, HostError::kIoError);
    {
      FileChannel channel(trial);
      EXPECT_EQ(error_of([&] { scenario.steps(channel); }), c.error);
      EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
      EXPECT_EQ(trial.open_handle_count(), 0U);
    }
    EXPECT_BYTES_EQ(c.after, trial.contents(kPath).value_or("<no file>"));
  }
}

TEST_F(FileChannelTest, FailingEachCallOfAReadSequence) {
  const std::string before = *kRead.before;
  check_injections(kRead, "open read read close",
                   {{1, error::kFileNotFound, before},
                    {2, error::kPathFileAccessError, before},
                    {3, error::kPathFileAccessError, before},
                    {4, kNoError, before},
                    {5, kNoError, before}});
}

// Whichever call fails, the file is as it was: an existing one byte for byte,
// a missing one missing or empty.
TEST_F(FileChannelTest, FailingEachCallOfAnAppendSequence) {
  const std::string old = *kAppendExisting.before;
  std::vector<InjectionCase> cases;
  for (std::size_t n = 1; n <= 8; ++n) cases.push_back({n, error::kPathFileAccessError, old});
  cases.push_back({9, kNoError, old + "NEW\r\n"});
  check_injections(kAppendExisting, "open lock length read reserve write sync close", cases);

  cases = {{1, error::kPathFileAccessError, "<no file>"},
           {2, error::kPathFileAccessError, "<no file>"}};
  for (std::size_t n = 3; n <= 10; ++n) cases.push_back({n, error::kPathFileAccessError, ""});
  cases.push_back({11, kNoError, "NEW\r\n"});
  check_injections(kAppendMissing,
                   "open create open lock length reserve write sync syncfolder close", cases);

  // Text that starts at a mark with bytes behind it: the file is cut at the
  // mark before the lines go in, and put back whole when anything fails.
  const std::string marked = *kAppendAtMark.before;
  cases.clear();
  for (std::size_t n = 1; n <= 9; ++n) cases.push_back({n, error::kPathFileAccessError, marked});
  cases.push_back({10, kNoError, "OLDNEW\r\n"});
  check_injections(kAppendAtMark, "open lock length read truncate reserve write sync close", cases);
}

TEST_F(FileChannelTest, FailingEachCallOfARecordSequence) {
  const std::string old = *kRecord.before;
  std::vector<InjectionCase> cases;
  for (std::size_t n = 1; n <= 9; ++n) cases.push_back({n, error::kPathFileAccessError, old});
  cases.push_back({10, kNoError, std::string(102, 'W') + old.substr(102)});
  check_injections(kRecord, "open lock read length read write length sync close", cases);

  cases = {{1, error::kPathFileAccessError, "<no file>"},
           {2, error::kPathFileAccessError, "<no file>"}};
  for (std::size_t n = 3; n <= 12; ++n) cases.push_back({n, error::kPathFileAccessError, ""});
  cases.push_back({13, kNoError, std::string(102, 'W')});
  check_injections(kRecordMissing,
                   "open create open lock read length reserve write length sync syncfolder close",
                   cases);
}

// --- Putting an update back ---

// The calls from operation `first` on, with where they write or cut:
// "write 0 224, truncate 200, sync".
std::string calls_from(const WatchedFileSystem& disk, std::size_t first) {
  std::string out;
  for (std::size_t i = first - 1; i < disk.calls.size(); ++i) {
    const WatchedFileSystem::Call& call = disk.calls[i];
    out += (out.empty() ? "" : ", ") + call.kind;
    if (call.kind == "write")
      out += " " + std::to_string(call.offset) + " " + std::to_string(call.size);
    if (call.kind == "truncate") out += " " + std::to_string(call.offset);
  }
  return out;
}

// An update that fails at one of its calls, and what its put-back then does:
// the calls after the failing one, and the file after the put-back stopped
// at each of them, by a failure of that call or a kill just before it. The
// old bytes go back before the file is cut to its old length, so each stop
// leaves the file new or old, old allowing zeros past a record file's old
// end (the record read as zeros there) and bytes behind a restored
// end-of-data mark (no reader takes them).
struct PutBackCase {
  const Scenario* scenario;
  const char* failing;  // the kind of the call that fails, its first one after the open
  std::string put_back;
  std::vector<std::string> after_stop_at;  // one per call of put_back
};

const std::string kShortRecord = pattern(200);
const std::string kWholeRecord = pattern(224);
const std::string kNewRecord(224, 'W');
const std::string kTwoRecords = pattern(204);
const std::string kMarkedLog = "OLD\r\n\x1A" + pattern(20);
const std::string kLongerLines = "NEW 12:00:00 A LINE LONGER THAN THE HIDDEN BYTES";
const std::string kShortLines = "NEW";

void write_record_1(FileChannel& channel) {
  RecordFile& file = open_record_file(channel, kName, 224);
  lock_records(file, 1, 1);
  Text area(224, '\0');
  read_record(file, 1, area);
  write_record(file, 1, kNewRecord);
  close_record_file(file);
}

void append_record(FileChannel& channel) {
  RecordFile& file = open_record_file(channel, kName, 102);
  lock_records(file, 1, 0);
  write_record(file, 3, std::string(102, 'W'));
  close_record_file(file);
}

void append_line(FileChannel& channel, const std::string& line) {
  TextFile& file = open_append(channel, kName);
  write_line(file, line);
  close_file(file);
}

const Scenario kShortLastCall = {"record 1 of a short file", kShortRecord, write_record_1};
const Scenario kWholeLastCall = {"record 1 of a whole file", kWholeRecord, write_record_1};
const Scenario kHistory = {"a record appended", kTwoRecords, append_record};
const Scenario kMissingHistory = {"a record of a missing file", std::nullopt, append_record};
const Scenario kLogLonger = {"lines at a mark, longer than what it hid", kMarkedLog,
                             [](FileChannel& ch) { append_line(ch, kLongerLines); }};
const Scenario kLogShorter = {"lines at a mark, shorter than what it hid", kMarkedLog,
                              [](FileChannel& ch) { append_line(ch, kShortLines); }};
const Scenario kLogAppended = {"lines appended", "OLD\r\n",
                               [](FileChannel& ch) { append_line(ch, kShortLines); }};

const std::string kLongerLog = "OLD\r\n" + kLongerLines + "\r\n";
const std::string kRestoredMark = kMarkedLog + kLongerLog.substr(kMarkedLog.size());

const PutBackCase kPutBackCases[] = {
    {&kShortLastCall,
     "sync",
     "write 0 224, truncate 200, sync, close",
     {kNewRecord, kShortRecord + zeros(24), kShortRecord, kShortRecord}},
    // A failed write wrote nothing: nothing past the old end to cover.
    {&kShortLastCall,
     "write",
     "write 0 200, truncate 200, sync, close",
     {kShortRecord, kShortRecord, kShortRecord, kShortRecord}},
    // A failed close keeps the handle: the put-back goes through it, and the
    // handle is closed again.
    {&kShortLastCall,
     "close",
     "write 0 224, truncate 200, sync, close",
     {kNewRecord, kShortRecord + zeros(24), kShortRecord, kShortRecord}},
    {&kWholeLastCall, "sync", "write 0 224, sync, close", {kNewRecord, kWholeRecord, kWholeRecord}},
    {&kHistory,
     "sync",
     "truncate 204, sync, close",
     {kTwoRecords + std::string(102, 'W'), kTwoRecords, kTwoRecords}},
    {&kMissingHistory,
     "syncfolder",
     "truncate 0, sync, close",
     {zeros(204) + std::string(102, 'W'), "", ""}},
    {&kLogLonger,
     "sync",
     "write 5 21, truncate 26, sync, close",
     {kLongerLog, kRestoredMark, kMarkedLog, kMarkedLog}},
    {&kLogLonger,
     "close",
     "write 5 21, truncate 26, sync, close",
     {kLongerLog, kRestoredMark, kMarkedLog, kMarkedLog}},
    // Cut at the mark, and the lines not written: the data as it was.
    {&kLogLonger,
     "write",
     "write 5 21, truncate 26, sync, close",
     {"OLD\r\n", kMarkedLog, kMarkedLog, kMarkedLog}},
    {&kLogShorter,
     "sync",
     "write 5 21, truncate 26, sync, close",
     {"OLD\r\nNEW\r\n", kMarkedLog, kMarkedLog, kMarkedLog}},
    {&kLogAppended, "sync", "truncate 5, sync, close", {"OLD\r\nNEW\r\n", "OLD\r\n", "OLD\r\n"}},
};

TEST_F(FileChannelTest, APutBackStoppedAtAnyCallLeavesTheFileOldOrNew) {
  for (const PutBackCase& c : kPutBackCases) {
    const Scenario& scenario = *c.scenario;
    SCOPED_TRACE(std::string(scenario.label) + ", " + c.failing + " fails");
    std::size_t failing = 0;
    {
      WatchedFileSystem clean;
      if (scenario.before) clean.add_file(kPath, *scenario.before);
      FileChannel channel(clean);
      scenario.steps(channel);
      for (std::size_t i = 1; i < clean.calls.size() && failing == 0; ++i) {
        if (clean.calls[i].kind == c.failing) failing = i + 1;
      }
    }
    ASSERT_GT(failing, 0U);
    const std::string old = scenario.before.value_or("");
    // The put-back runs its course: the file as it was, the old bytes back
    // before the cut.
    {
      WatchedFileSystem trial;
      if (scenario.before) trial.add_file(kPath, old);
      trial.fail_operation(failing, HostError::kIoError);
      FileChannel channel(trial);
      EXPECT_EQ(error_of([&] { scenario.steps(channel); }), error::kPathFileAccessError);
      EXPECT_EQ(error_of([&] { channel.close_all(); }), kNoError);
      EXPECT_EQ(calls_from(trial, failing + 1), c.put_back);
      EXPECT_BYTES_EQ(old, trial.contents(kPath).value_or("<no file>"));
      EXPECT_EQ(trial.open_handle_count(), 0U);
    }
    ASSERT_EQ(c.after_stop_at.size(),
              static_cast<std::size_t>(std::count(c.put_back.begin(), c.put_back.end(), ',')) + 1);
    for (std::size_t j = 0; j < c.after_stop_at.size(); ++j) {
      for (const bool killed : {false, true}) {
        SCOPED_TRACE("put-back call " + std::to_string(j + 1) + (killed ? ", killed" : ", fails"));
        WatchedFileSystem trial;
        if (scenario.before) trial.add_file(kPath, old);
        trial.fail_operation(failing, HostError::kIoError);
        // A kill: this call and every later one do nothing.
        const std::size_t last = killed ? failing + 1 + j + 20 : failing + 1 + j;
        for (std::size_t n = failing + 1 + j; n <= last; ++n) {
          trial.fail_operation(n, HostError::kIoError);
        }
        {
          FileChannel channel(trial);
          EXPECT_NE(error_of([&] { scenario.steps(channel); }), kNoError);
          error_of([&] { channel.close_all(); });
          if (!killed) {
            EXPECT_EQ(trial.open_handle_count(), 0U);
          }
        }
        EXPECT_BYTES_EQ(c.after_stop_at[j], trial.contents(kPath).value_or("<no file>"));
      }
    }
  }
}

TEST_F(FileChannelTest, OnlyWrittenFilesAreSyncedBeforeTheyClose) {
  struct Case {
    const char* label;
    std::function<void(FileChannel&)> steps;
    std::string kinds;
  };
  const Case cases[] = {
      {"read", kRead.steps, "open read read close"},
      {"append", kAppendExisting.steps, "open lock length read reserve write sync close"},
      {"append without lines", [](FileChannel& ch) { close_file(open_append(ch, kName)); },
       "open lock length read close"},
      {"record read and written", kRecord.steps,
       "open lock read length read reserve write length sync close"},
      {"record only read",
       [](FileChannel& ch) {
         RecordFile& file = open_record_file(ch, kName, 102);
         Text area(102, '\0');
         read_record(file, 1, area);
         file_length(file);
         close_record_file(file);
       },
       "open read length close"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WatchedFileSystem fresh;
    fresh.add_file(kPath, "A\r\nB\r\n");
    FileChannel channel(fresh);
    c.steps(channel);
    EXPECT_EQ(fresh.kinds(), c.kinds);
  }
}

}  // namespace
}  // namespace telvix
