// Private mappings of host files, guarded against the fault (SIGBUS) that
// touching a mapped page raises once the file has been cut short below it, or
// its device has failed: such pages read as zeros instead, and the mapping
// says that bytes were lost.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/file_system.h"

namespace telvix {

// The first `length` bytes of the open file `fd`; nullptr when they cannot be
// mapped, or while another guarded mapping lives (one is guarded at a time).
std::unique_ptr<FileMapping> map_host_file(int fd, std::uint64_t length);

}  // namespace telvix
