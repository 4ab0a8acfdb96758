// The file system, as the core sees it. The core applies the DOS file-name rule
// and hands the result, a DosName, to this interface; the host implementation
// (host_file_system.h) maps it onto the Linux tree and the fake
// (testing/fake_file_system.h) keeps files in memory for tests.
//
// Every call returns a HostError, with what the host said beside its kind; the
// core turns it into the RunError that the operation under way calls for.
// Nothing here throws, and nothing is kept for a later call to ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace telvix {

// A file name after the file-name rule.
struct DosName {
  // The completed name as DOS would show it, for example "C:\MAIL\LASTCALL.1".
  // The working directory's part is spelled as the host spells it.
  std::string text;
  // 'A'..'Z'; or 0 for the host's own tree, used when a drive mapping is set
  // but the working directory lies in none of the mapped folders.
  char drive = 'C';
  // The path below the drive's root. The first `host_components` come from the
  // current directory and are the host's own folder names, taken as they are;
  // the rest are DOS components as normalise_component (dos/name_component.h)
  // forms them: upper case, 8.3. Empty: the root.
  std::vector<std::string> components;
  std::size_t host_components = 0;
  // The DOS device NUL: reads as empty, takes every write. The file system is
  // never asked about it.
  bool null_device = false;
};

// What the host found out about a failure, beside its kind: what the file or
// a folder on its path is, or what the device said, where that tells more
// than the kind does.
enum class HostDetail : std::uint8_t {
  kNone,
  kLinkLoop,          // symbolic links that lead round in a circle
  kDanglingLink,      // a symbolic link to nothing stands at the name
  kUnlistableFolder,  // a folder whose entries this user may not list, to find a name's spelling
  kNotAFolder,        // a file stands where the path needs a folder
  kNameTooLong,       // a name longer than the host takes
  kNoSuchDrive,       // a drive letter that no host folder stands for
  kFolder,            // a folder where a file is wanted
  kNotRegularFile,    // a FIFO, a socket or a device where a file is wanted
  kReadOnlyFile,      // a file without any write permission
  kNoPermission,      // the permissions refuse this user
  kReadOnlyDisk,      // the file system is mounted read-only
  kBusy,              // the file is a program being run
  kLockHeld,          // another program holds a lock in the way
  kLeaseHeld,         // another program holds a lease on the file
  kDeviceError,       // the device failed (EIO)
  kDiskFull,          // no room left for data
  kQuotaFull,         // this user's disk quota is used up
  kNoFreeEntry,       // the file system has no free entry (inode) for a new file
  kFileTooLarge,      // past the largest file the file system holds
  kUnknownHandle,     // a handle this file system did not give out, or no longer holds
  kPositionTooLarge,  // an offset past what the host's file positions hold
};

const char* host_detail_name(HostDetail detail);

// A HostError is one of nine kinds, with what the host said beside it: the
// errno of the system call that failed (0 where none did) and the detail. It
// converts to its kind, so it compares with the kinds and a switch takes it:
// `error == HostError::kNone`, `case HostError::kPathNotFound:`.
struct HostError {
  enum class Kind : std::uint8_t {
    kNone,
    kFileNotFound,   // the file itself does not exist
    kPathNotFound,   // a folder on the path does not exist (or is not a folder)
    kAccessDenied,   // permissions, a read-only file, a folder in place of a file
    kLockViolation,  // another process holds a lock that excludes this access
    kDirectoryFull,  // the folder has no room for another entry
    kNoSpace,        // the disk is full
    kNameClash,      // several host entries stand for one DOS name
    kIoError,        // the device failed
  };
  // The kinds by name, as HostError::kNone. (Spelled out, not `using enum`:
  // GCC 12 fails on that inside templates.)
  static constexpr Kind kNone = Kind::kNone;
  static constexpr Kind kFileNotFound = Kind::kFileNotFound;
  static constexpr Kind kPathNotFound = Kind::kPathNotFound;
  static constexpr Kind kAccessDenied = Kind::kAccessDenied;
  static constexpr Kind kLockViolation = Kind::kLockViolation;
  static constexpr Kind kDirectoryFull = Kind::kDirectoryFull;
  static constexpr Kind kNoSpace = Kind::kNoSpace;
  static constexpr Kind kNameClash = Kind::kNameClash;
  static constexpr Kind kIoError = Kind::kIoError;

  constexpr HostError() = default;
  // A bare kind: nothing more is known.
  constexpr HostError(Kind error_kind) : kind(error_kind) {}  // NOLINT(google-explicit-constructor)
  constexpr HostError(Kind error_kind, int system_errno, HostDetail what = HostDetail::kNone)
      : kind(error_kind), errno_value(system_errno), detail(what) {}
  constexpr operator Kind() const { return kind; }  // NOLINT(google-explicit-constructor)

  Kind kind = Kind::kNone;
  int errno_value = 0;
  HostDetail detail = HostDetail::kNone;
};

const char* host_error_name(HostError error);

using FileHandle = int;

// The bytes of an open file mapped into memory, privately: changing them
// changes this copy only, never the file. They stay valid while the mapping
// lives, whether or not the file is still open.
class FileMapping {
 public:
  virtual ~FileMapping() = default;
  virtual char* data() = 0;
  virtual std::size_t size() const = 0;
  // Whether some of the bytes could not be had from the file: it was cut
  // short below them, or its device failed. Such bytes read as zeros.
  virtual bool lost_bytes() const = 0;
  // The bytes [offset, offset + length) are no longer needed: the whole pages
  // among them may leave memory (reading them again gets the file's bytes).
  virtual void drop(std::size_t /*offset*/, std::size_t /*length*/) {}
};

// What a look at one entry tells, for the check of a folder: asked without
// opening the file for use, taking a lock or waiting for one.
struct EntryFacts {
  // kNone: the entry exists; kFileNotFound: it does not; otherwise what stops
  // the look-up (kPathNotFound, kNameClash, ...).
  HostError found = HostError::kFileNotFound;
  bool regular = false;  // a plain file, not a folder, a FIFO or a device
  std::uint64_t length = 0;
  bool readable = false;  // by this user, as open() would judge it
  bool writable = false;
  bool locked = false;  // another program holds a lock on it now
  // Where drive letters map to host folders: the host path the name stands
  // for (existing or to be made); "" otherwise.
  std::string host_path;
  // Whether its folder is one that a DOS emulator shows to the mailer.
  bool shown = false;
  // The host names of every entry in the folder that holds it.
  std::vector<std::string> neighbours;
};

// Where a DOS name lies on the host.
struct HostLocation {
  // The host path: the entry as it is spelled on disk when it exists (the
  // name matching found it), else the path a create would make. Where the
  // walk to its folder stops (a folder missing, a clash), the part not
  // reached is spelled as DOS spells it.
  std::string path;
  // The same path relative to the working folder when it lies inside it
  // ("DSZ.LOG", "logs/FD.LOG"), else `path`.
  std::string shown;
  bool exists = false;        // the entry exists
  bool folder_found = false;  // the folder that holds it was reached
};

class FileSystem {
 public:
  enum class Access { kRead, kReadWrite };

  virtual ~FileSystem() = default;

  // The current drive: 'A'..'Z', or 0 for the host's own tree (see DosName).
  virtual char current_drive() const = 0;
  // The current directory of a drive as components below its root, or nullopt
  // when there is no such drive.
  virtual std::optional<std::vector<std::string>> current_directory(char drive) const = 0;

  // Whether DOS programs look in the folder that holds the last component of
  // `name`, a name spelled as a host path ("/srv/bbs/logs/com1.log"), so that a
  // DOS device name there is the device. Every other name is a DOS name, in
  // which a device name always is one. This one: true.
  virtual bool shows_devices(const DosName& name) const;

  // Opens an existing regular file; anything else (a folder, a FIFO, a socket,
  // a device) is kAccessDenied at once, without waiting on it. A lock that
  // another program holds in the way of the access (a write lock in the way of
  // reading, any lock in the way of reading and writing) is waited for as
  // lock() waits, then kLockViolation. Opening takes no lock.
  virtual HostError open(const DosName& name, Access access, FileHandle* handle) = 0;
  // Creates an empty file with ordinary attributes; the file does not exist yet.
  virtual HostError create(const DosName& name) = 0;
  // Reads up to `size` bytes at `offset`; fewer (down to 0) at the end of the file.
  virtual HostError read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                         std::size_t* got) = 0;
  // Writes `size` bytes at `offset`, growing the file as needed; `*written` may
  // come back smaller than `size` when the disk fills.
  virtual HostError write(FileHandle handle, std::uint64_t offset, const char* data,
                          std::size_t size, std::size_t* written) = 0;
  virtual HostError length(FileHandle handle, std::uint64_t* length) = 0;
  // Cuts the file to `length` bytes.
  virtual HostError truncate(FileHandle handle, std::uint64_t length) = 0;
  // Makes what was written survive a power cut.
  virtual HostError sync(FileHandle handle) = 0;
  // Releases the handle and its locks. When the close of a handle opened for
  // reading and writing fails, the handle stays open with its locks, so that
  // what was written can be put back; the next close releases it whatever it
  // reports.
  virtual HostError close(FileHandle handle) = 0;

  // Takes an exclusive lock on `length` bytes from `offset` (length 0: up to
  // the end of the file and beyond it), one that other programs' POSIX and
  // open-file locks see and honour; it is held until the handle is closed.
  // A lock that another program holds in the way is waited for, up to the
  // host's lock wait, then kLockViolation.
  virtual HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) = 0;
  // Makes room for `length` bytes at `offset` without changing the file's
  // length, so that writing them there cannot find the disk full. Where the
  // file system cannot reserve room, kNone: the write finds out.
  virtual HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) = 0;
  // Makes the folder entry of `name`, a file just created, survive a power cut.
  virtual HostError sync_folder(const DosName& name) = 0;
  // Maps the first `length` bytes (more than 0) of a file opened for reading;
  // nullptr where this file system does not map files, or cannot map this
  // one: the caller then reads it. This one maps none.
  virtual std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length);

  // A look at the entry `name` stands for, and at its folder. This one learns
  // only what an open for reading answers: a file it opens is taken as
  // regular and writable, and it knows no neighbours.
  virtual EntryFacts inspect(const DosName& name);

  // Whether lock() of these bytes would be granted now: kNone, or the
  // kLockViolation that lock() would end with while another program holds a
  // lock in the way. One look: nothing is waited for and no lock is taken.
  // This one knows of no other program: kNone.
  virtual HostError probe_lock(FileHandle handle, std::uint64_t offset, std::uint64_t length);
  // Whether create() could make the file `name` now: kNone (also when it
  // exists: create() then has nothing to make), or the error create() would
  // meet, such as a folder this user may not write into. Nothing is made.
  // This one cannot tell: kNone.
  virtual HostError probe_create(const DosName& name);
  // Whether open() of the existing file `name` for reading and writing would
  // be refused now for what the file is (a read-only file, permissions, a
  // read-only disk): kNone, or that refusal. Nothing is opened for writing
  // and no lock is waited for. This one cannot tell: kNone.
  virtual HostError probe_update(const DosName& name);

  // Where `name` lies on the host, to name the file to the sysop as they
  // know it; nullopt where this file system cannot tell (the null device, a
  // file system without host paths). This one cannot.
  virtual std::optional<HostLocation> locate(const DosName& name) const;
  // Whether DOS drive letters map onto host folders of the sysop's choosing
  // (TELVIX_DRIVES), so that the sysop knows the files by their DOS names.
  // This one: false.
  virtual bool maps_drives() const;
};

}  // namespace telvix
