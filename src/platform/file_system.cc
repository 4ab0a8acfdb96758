#include "platform/file_system.h"

namespace telvix {

const char* host_detail_name(HostDetail detail) {
  switch (detail) {
    case HostDetail::kNone:
      return "nothing more";
    case HostDetail::kLinkLoop:
      return "a loop of symbolic links";
    case HostDetail::kDanglingLink:
      return "a symbolic link to nothing";
    case HostDetail::kUnlistableFolder:
      return "a folder that cannot be listed";
    case HostDetail::kNotAFolder:
      return "a file where a folder should be";
    case HostDetail::kNameTooLong:
      return "a name too long";
    case HostDetail::kNoSuchDrive:
      return "no such drive";
    case HostDetail::kFolder:
      return "a folder";
    case HostDetail::kNotRegularFile:
      return "not a regular file";
    case HostDetail::kReadOnlyFile:
      return "a read-only file";
    case HostDetail::kNoPermission:
      return "no permission";
    case HostDetail::kReadOnlyDisk:
      return "a read-only file system";
    case HostDetail::kBusy:
      return "a program being run";
    case HostDetail::kLockHeld:
      return "another program's lock";
    case HostDetail::kLeaseHeld:
      return "another program's lease";
    case HostDetail::kDeviceError:
      return "a device error";
    case HostDetail::kDiskFull:
      return "a full disk";
    case HostDetail::kQuotaFull:
      return "a full disk quota";
    case HostDetail::kNoFreeEntry:
      return "no free file entry";
    case HostDetail::kFileTooLarge:
      return "a file too large";
    case HostDetail::kUnknownHandle:
      return "an unknown handle";
    case HostDetail::kPositionTooLarge:
      return "a position too large";
  }
  return "unknown detail";
}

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

HostError FileSystem::probe_lock(FileHandle, std::uint64_t, std::uint64_t) { return HostError(); }

HostError FileSystem::probe_create(const DosName&) { return HostError(); }

HostError FileSystem::probe_update(const DosName&) { return HostError(); }

std::optional<HostLocation> FileSystem::locate(const DosName&) const { return std::nullopt; }

bool FileSystem::maps_drives() const { return false; }

}  // namespace telvix
