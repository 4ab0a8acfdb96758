// RunError: the one way a failure travels. Every operation that fails throws a
// RunError carrying its error number and the facts its cause line needs;
// only the error trap of the run sequence catches it. No other code catches,
// retries or repairs one.
//
// The facts are facts, never words: which file, what the host said, which
// value passed which limit, on which line. The words are made in one place
// above the steps, from the facts.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"
#include "platform/file_system.h"

namespace telvix {

// The error numbers. They are part of the program's output: the failure report
// shows them.
namespace error {
inline constexpr std::int16_t kIllegalFunctionCall = 5;
inline constexpr std::int16_t kOverflow = 6;
inline constexpr std::int16_t kOutOfMemory = 7;
inline constexpr std::int16_t kSubscriptOutOfRange = 9;
inline constexpr std::int16_t kTypeMismatch = 13;
inline constexpr std::int16_t kOutOfStringSpace = 14;
inline constexpr std::int16_t kDeviceTimeout = 24;
inline constexpr std::int16_t kDeviceFault = 25;
inline constexpr std::int16_t kOutOfPaper = 27;
inline constexpr std::int16_t kBadFileNameOrNumber = 52;
inline constexpr std::int16_t kFileNotFound = 53;
inline constexpr std::int16_t kBadFileMode = 54;
inline constexpr std::int16_t kDeviceIoError = 57;
inline constexpr std::int16_t kBadRecordLength = 59;
inline constexpr std::int16_t kDiskFull = 61;
inline constexpr std::int16_t kInputPastEnd = 62;
inline constexpr std::int16_t kBadRecordNumber = 63;
inline constexpr std::int16_t kBadFileName = 64;
inline constexpr std::int16_t kTooManyFiles = 67;
inline constexpr std::int16_t kDeviceUnavailable = 68;
inline constexpr std::int16_t kPermissionDenied = 70;
inline constexpr std::int16_t kDiskNotReady = 71;
inline constexpr std::int16_t kDiskMediaError = 72;
inline constexpr std::int16_t kFeatureUnavailable = 73;
inline constexpr std::int16_t kPathFileAccessError = 75;
inline constexpr std::int16_t kPathNotFound = 76;
}  // namespace error

// The file-system call that a host error came from.
enum class FileCall : std::uint8_t {
  kNone,
  kOpen,
  kCreate,
  kRead,
  kLength,
  kWrite,
  kTruncate,
  kSync,
  kClose,
  kLock,
  kReserve,
  kSyncFolder,
};

// The value a rule refused, and what the facts' numbers stand for there.
enum class ValueField : std::uint8_t {
  kNone,
  // The count of networks, line 3 of TELVIX.DAT: `value` as read from `text`
  // (infinite past the range of a real), `limit` the bound it passed: the
  // 16-bit range of its rounding (6), or 1 and 5,461 for the rows (9).
  kNetworkCount,
  // LASTCALL's totals of bytes received and sent: `base` the total before,
  // `added` the packet's byte count, `value` their sum, `limit` the 32-bit
  // bound it passed.
  kReceivedTotal,
  kSentTotal,
  // The history record's byte counts of the .QWK and the .REP: `value` the
  // count, `limit` the 32-bit bound it passed.
  kReceivedBytes,
  kSentBytes,
  // The next OUTBOUND.HIS record: `base` the file's length, `value` the
  // record's number, `limit` the highest 16-bit record number.
  kHistoryRecord,
  // A text file's line: `limit` the longest line a text holds, `value` one
  // byte more (the line is at least that long).
  kLineLength,
  // The transfer log's lines: `value` how many, `limit` the most it may hold.
  kLogLines,
  // A record file's length: `value` its bytes, `limit` the largest length
  // the records' positions reach.
  kFileLength,
  // The text store's room: `value` the bytes it would hold, `limit` its
  // capacity.
  kTextSpace,
  // A name stored in a record: `value` its characters, `limit` the most a
  // counted text holds.
  kNameLength,
  // A Z line's byte count, which does not read as a number a real or its
  // type letter holds (6, 13); the line number tells which line.
  kByteCount,
};

struct RefusedValue {
  ValueField field = ValueField::kNone;
  double value = 0;
  double base = 0;
  double added = 0;
  double limit = 0;
  Text text;  // the text the value was read from, where it was read
};

// Deliberately not derived from std::exception, so that nothing but the trap,
// which names this type, can catch it.
struct RunError {
  RunError() = default;
  explicit RunError(std::int16_t error_number) : number(error_number) {}

  std::int16_t number = 0;
  // The file the failure concerns, once its name passed the file-name rule.
  std::optional<DosName> file;
  // The name as it was given, where the file-name rule refused it.
  Text given_name;
  // What the host said, where the failure came from the host, and the call.
  HostError host;
  FileCall call = FileCall::kNone;
  RefusedValue value;
  // The line of the file (counted from 1) that the failure stands on; 0: none.
  std::uint64_t line = 0;
};

[[noreturn]] inline void raise_error(std::int16_t number) { throw RunError{number}; }
[[noreturn]] inline void raise_error(RunError failure) { throw failure; }

// A failure of `number` on `field`, whose `value` passed `limit`.
inline RunError value_failure(std::int16_t number, ValueField field, double value, double limit) {
  RunError failure{number};
  failure.value.field = field;
  failure.value.value = value;
  failure.value.limit = limit;
  return failure;
}

}  // namespace telvix
