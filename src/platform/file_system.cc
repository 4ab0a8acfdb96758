#include "platform/file_system.h"

namespace telvix {

const char* host_error_name(HostError error) {
  switch (error) {
    case HostError::kNone:
      return "no error";
    case HostError::kFileNotFound:
      return "file not found";
    case HostError::kPathNotFound:
      return "path not found";
    case HostError::kAccessDenied:
      return "access denied";
    case HostError::kLockViolation:
      return "lock violation";
    case HostError::kDirectoryFull:
      return "directory full";
    case HostError::kNoSpace:
      return "no space left";
    case HostError::kNameClash:
      return "name clash";
    case HostError::kIoError:
      return "input/output error";
  }
  return "unknown error";
}

std::unique_ptr<FileMapping> FileSystem::map(FileHandle, std::uint64_t) { return nullptr; }

std::optional<std::string> FileSystem::mapped_path(const DosName&) const { return std::nullopt; }

}  // namespace telvix
