/*
 * Turns an error number into one phrase that tells what happened and one that tells what to do.
 * The entries stand in one constant table, which error_text searches from the front, so their
 * order does not matter as long as no number stands in it twice. The limits and setting names
 * quoted in the phrases, such as 16,383 lines or TELVIX_LOCK_WAIT, are plain literals, so a change
 * to one of them has to be carried over here by hand.
 */
#include "common/error_texts.h"

#include <algorithm>
#include <iterator>

#include "common/run_error.h"

namespace telvix {
namespace {

// clang-format off
constexpr ErrorText kErrorTexts[] = {
    {error::kIllegalFunctionCall, "a text TELVIX cannot take apart or store",
     "see telvix(1) under Error numbers"},
    {error::kOverflow, "a number too large for its field", "see telvix(1) under Error numbers"},
    {error::kOutOfMemory, "out of memory", "free memory, or empty the transfer log before each call"},
    {error::kSubscriptOutOfRange, "a table too large",
     "TELVIX.DAT holds at most 5,461 networks, the transfer log 16,383 lines"},
    {error::kTypeMismatch, "a number with a type letter (% or &) that it does not fit",
     "write the plain number"},
    {error::kOutOfStringSpace, "the texts do not fit in memory",
     "empty the transfer log before each call"},
    {error::kDeviceTimeout, "a device did not answer", "name a file, not a device"},
    {error::kDeviceFault, "a device reported a fault", "name a file, not a device"},
    {error::kOutOfPaper, "a printer is out of paper", "name a file, not a device"},
    {error::kBadFileNameOrNumber, "an empty file name", "write the name"},
    {error::kFileNotFound, "the file does not exist", "check its name and folder"},
    {error::kBadFileMode, "a file used in a way its open does not allow",
     "this is a fault of TELVIX: please report it"},
    {error::kDeviceIoError, "a device failed", "check the disk"},
    {error::kBadRecordLength, "a record longer than its file's records",
     "this is a fault of TELVIX: please report it"},
    {error::kDiskFull, "the disk is full", "make room on the disk"},
    {error::kInputPastEnd, "a file ended before TELVIX read what it needs", "check the file"},
    {error::kBadRecordNumber, "a record number out of range",
     "this is a fault of TELVIX: please report it"},
    {error::kBadFileName, "a file name that DOS refuses",
     "no * ? + , ; = [ ] | \" or control character, one dot, 8.3 parts, at most 129 characters"},
    {error::kTooManyFiles, "the folder has no room for another file", "make room in the folder"},
    {error::kDeviceUnavailable, "a device name, or a drive that is not mapped",
     "name a file on a drive that TELVIX_DRIVES maps"},
    {error::kPermissionDenied, "another program holds a lock on the file",
     "let it finish, then run the call again; TELVIX_LOCK_WAIT sets how long TELVIX waits"},
    {error::kDiskNotReady, "the drive is not ready", "check the drive"},
    {error::kDiskMediaError, "the disk cannot be read", "check the disk"},
    {error::kFeatureUnavailable, "the file system lacks a service TELVIX needs",
     "keep the mailer's files on a local disk"},
    {error::kPathFileAccessError, "the file cannot be used as TELVIX needs",
     "it must be a plain file that this user may read (and, for a mailer file, write)"},
    {error::kPathNotFound, "a folder on the file's path does not exist",
     "create the folder or correct the name"},
};
// clang-format on

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. A caller has to test it before reading the meaning or the remedy, because a number
// without an entry gives no text to fall back on.
const ErrorText* error_text(std::int16_t number) {
  const auto found =
      std::find_if(std::begin(kErrorTexts), std::end(kErrorTexts),
                   [number](const ErrorText& text) { return text.number == number; });
  // The ends of an array are plain pointers, so found is already the address of the entry. Without
  // a match it points behind the last entry, which must not be read.
  return found == std::end(kErrorTexts) ? nullptr : found;
}

}  // namespace telvix
