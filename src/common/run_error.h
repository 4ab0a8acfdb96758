// RunError: the one way a failure travels. Every operation that fails throws a
// RunError carrying its error number; only the error trap of the run sequence
// catches it. No other code catches, retries or repairs one.
#pragma once

#include <cstdint>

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

// Deliberately not derived from std::exception, so that nothing but the trap,
// which names this type, can catch it.
struct RunError {
  std::int16_t number;
};

[[noreturn]] inline void raise_error(std::int16_t number) { throw RunError{number}; }

}  // namespace telvix
