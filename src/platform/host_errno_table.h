// What a failed system call's errno means to TELVIX: the one table that turns
// the host's errno values into HostErrors, each with its errno and what it
// tells of the file or the device.
#pragma once

#include <cstddef>

#include "platform/file_system.h"

namespace telvix {

// The system calls whose errno is turned into a HostError. They get a column
// each, because some errno values mean different things to different calls.
enum class HostCall {
  kOpen,
  kListFolder,    // opendir, looking for an entry by its matching name
  kCreate,        // open with O_CREAT | O_EXCL
  kCloseCreated,  // the close of a file just created, never written
  kRead,
  kWrite,
  kTruncate,
  kSync,
  kClose,
  kLock,        // fcntl F_OFD_SETLK
  kReserve,     // fallocate, keeping the size
  kSyncFolder,  // opening a file's folder and syncing it
};

// The HostError that `number`, the errno of a failed `call`, stands for, with
// `number` and its detail beside the kind; plain kNone where it means success.
HostError host_error(HostCall call, int number);

}  // namespace telvix
