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

bool FileSystem::shows_devices(const DosName&) const { return true; }

std::unique_ptr<FileMapping> FileSystem::map(FileHandle, std::uint64_t) { return nullptr; }

EntryFacts FileSystem::inspect(const DosName& name) {
  EntryFacts facts;
  FileHandle handle = 0;
  const HostError opened = open(name, Access::kRead, &handle);
  switch (opened) {
    case HostError::kNone:
      facts.found = HostError::kNone;
      facts.regular = facts.readable = facts.writable = true;
      if (length(handle, &facts.length) != HostError::kNone) facts.length = 0;
      close(handle);
      break;
    case HostError::kLockViolation:
      facts.found = HostError::kNone;
      facts.regular = facts.locked = true;
      break;
    case HostError::kAccessDenied:
      facts.found = HostError::kNone;
      break;
    default:
      facts.found = opened;
      break;
  }
  return facts;
}

std::optional<std::string> FileSystem::mapped_path(const DosName&) const { return std::nullopt; }

}  // namespace telvix
