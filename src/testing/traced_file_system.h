// A FileSystem that passes every call on to another and keeps a trace of them:
// which file each call touched, at what offset, how many bytes, and what came
// back. The fault-injection tests and the whole-run fuzz target read a run's
// story from it: which step each operation belonged to, whether a file was
// touched before its step, and what a file held when its step began and ended.
//
// Operations are numbered as FakeFileSystem counts them (every call except
// current_drive, current_directory, map and the questions that change
// nothing: inspect, the probes and locate), so that a traced clean run tells
// which operation number to make fail. Name look-ups (current_directory, asked once
// for every file name the run completes) are traced too, with number 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/fake_file_system.h"

namespace telvix {

class TracedFileSystem : public FileSystem {
 public:
  enum class Kind {
    kLookUp,
    kOpen,
    kCreate,
    kRead,
    kWrite,
    kLength,
    kTruncate,
    kSync,
    kClose,
    kLock,
    kReserve,
    kSyncFolder
  };

  struct Call {
    std::size_t number = 0;  // 1-based operation number; 0 for a look-up
    Kind kind = Kind::kLookUp;
    std::string key;                // the file, as FakeFileSystem::key_of spells it; "" if unknown
    Access access = Access::kRead;  // open: the access asked for; others: the handle's
    std::uint64_t offset = 0;
    std::size_t size = 0;         // bytes asked for (lock, reserve: the range's length)
    std::size_t transferred = 0;  // bytes read or written
    HostError result = HostError::kNone;
    std::size_t open_before = 0;  // handles open when the call was made
  };

  // `observe`, when given, is asked for a file's contents before each open and
  // create (see contents_before).
  explicit TracedFileSystem(FileSystem& inner, const FakeFileSystem* observe = nullptr)
      : inner_(inner), observe_(observe) {}

  const std::vector<Call>& calls() const { return calls_; }
  std::size_t look_ups() const { return look_ups_; }
  // What the file held just before the trace's call `index` (an open or a
  // create), nullopt when it did not exist; only with an observed fake.
  std::optional<std::string> contents_before(std::size_t index) const {
    auto it = before_.find(index);
    return it == before_.end() ? std::nullopt : it->second;
  }

  char current_drive() const override { return inner_.current_drive(); }
  std::optional<std::vector<std::string>> current_directory(char drive) const override {
    ++look_ups_;
    Call call;
    call.kind = Kind::kLookUp;
    call.open_before = handles_.size();
    calls_.push_back(call);
    return inner_.current_directory(drive);
  }
  bool shows_devices(const DosName& name) const override { return inner_.shows_devices(name); }

  HostError open(const DosName& name, Access access, FileHandle* handle) override {
    Call& call = begin(Kind::kOpen, FakeFileSystem::key_of(name), access);
    FileHandle got = -1;
    call.result = inner_.open(name, access, &got);
    if (call.result == HostError::kNone) {
      handles_[got] = Opened{call.key, access};
      *handle = got;
    }
    return call.result;
  }
  HostError create(const DosName& name) override {
    Call& call = begin(Kind::kCreate, FakeFileSystem::key_of(name), Access::kReadWrite);
    call.result = inner_.create(name);
    return call.result;
  }
  HostError read(FileHandle handle, std::uint64_t offset, char* buffer, std::size_t size,
                 std::size_t* got) override {
    Call& call = begin_on(Kind::kRead, handle, offset, size);
    call.result = inner_.read(handle, offset, buffer, size, got);
    call.transferred = *got;
    return call.result;
  }
  HostError write(FileHandle handle, std::uint64_t offset, const char* data, std::size_t size,
                  std::size_t* written) override {
    Call& call = begin_on(Kind::kWrite, handle, offset, size);
    call.result = inner_.write(handle, offset, data, size, written);
    call.transferred = *written;
    return call.result;
  }
  HostError length(FileHandle handle, std::uint64_t* length) override {
    Call& call = begin_on(Kind::kLength, handle, 0, 0);
    call.result = inner_.length(handle, length);
    return call.result;
  }
  HostError truncate(FileHandle handle, std::uint64_t length) override {
    Call& call = begin_on(Kind::kTruncate, handle, length, 0);
    call.result = inner_.truncate(handle, length);
    return call.result;
  }
  HostError sync(FileHandle handle) override {
    Call& call = begin_on(Kind::kSync, handle, 0, 0);
    call.result = inner_.sync(handle);
    return call.result;
  }
  HostError close(FileHandle handle) override {
    Call& call = begin_on(Kind::kClose, handle, 0, 0);
    call.result = inner_.close(handle);
    // A handle for reading and writing outlives one failed close.
    auto it = handles_.find(handle);
    if (it != handles_.end()) {
      if (call.result == HostError::kNone || it->second.access == Access::kRead ||
          it->second.close_failed) {
        handles_.erase(it);
      } else {
        it->second.close_failed = true;
      }
    }
    return call.result;
  }
  HostError lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    Call& call = begin_on(Kind::kLock, handle, offset, static_cast<std::size_t>(length));
    call.result = inner_.lock(handle, offset, length);
    return call.result;
  }
  HostError reserve(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    Call& call = begin_on(Kind::kReserve, handle, offset, static_cast<std::size_t>(length));
    call.result = inner_.reserve(handle, offset, length);
    return call.result;
  }
  HostError sync_folder(const DosName& name) override {
    Call& call = begin(Kind::kSyncFolder, FakeFileSystem::key_of(name), Access::kReadWrite);
    call.result = inner_.sync_folder(name);
    return call.result;
  }
  // Passed on untraced: a mapping cannot fail, only not be made, and the
  // other questions change nothing.
  std::unique_ptr<FileMapping> map(FileHandle handle, std::uint64_t length) override {
    return inner_.map(handle, length);
  }
  HostError probe_lock(FileHandle handle, std::uint64_t offset, std::uint64_t length) override {
    return inner_.probe_lock(handle, offset, length);
  }
  HostError probe_create(const DosName& name) override { return inner_.probe_create(name); }
  // A look, not an operation: passed on untraced.
  EntryFacts inspect(const DosName& name) override { return inner_.inspect(name); }
  HostError probe_update(const DosName& name) override { return inner_.probe_update(name); }
  std::optional<HostLocation> locate(const DosName& name) const override {
    return inner_.locate(name);
  }
  bool maps_drives() const override { return inner_.maps_drives(); }

 private:
  struct Opened {
    std::string key;
    Access access;
    bool close_failed = false;
  };

  Call& begin(Kind kind, std::string key, Access access) {
    if (observe_ != nullptr && (kind == Kind::kOpen || kind == Kind::kCreate)) {
      before_[calls_.size()] = observe_->contents(key);
    }
    Call call;
    call.number = ++operations_;
    call.kind = kind;
    call.key = std::move(key);
    call.access = access;
    call.open_before = handles_.size();
    calls_.push_back(std::move(call));
    return calls_.back();
  }
  Call& begin_on(Kind kind, FileHandle handle, std::uint64_t offset, std::size_t size) {
    auto it = handles_.find(handle);
    Call& call = it == handles_.end() ? begin(kind, "", Access::kRead)
                                      : begin(kind, it->second.key, it->second.access);
    call.offset = offset;
    call.size = size;
    return call;
  }

  FileSystem& inner_;
  const FakeFileSystem* observe_;
  mutable std::vector<Call> calls_;
  mutable std::size_t look_ups_ = 0;
  std::size_t operations_ = 0;
  std::map<FileHandle, Opened> handles_;
  std::map<std::size_t, std::optional<std::string>> before_;
};

// The number of the first call of `kind` on the file `key` in `calls`, so
// that a test can make that operation fail; 0 when there is none.
inline std::size_t operation_number(const std::vector<TracedFileSystem::Call>& calls,
                                    TracedFileSystem::Kind kind, const std::string& key) {
  for (const TracedFileSystem::Call& call : calls) {
    if (call.kind == kind && call.key == key) return call.number;
  }
  return 0;
}

// The first call of the trace that could change a file (a create, a write,
// a cut, a sync, a lock or reservation, an open for writing), told as
// "operation N on KEY"; nullopt when every call only looked or read.
inline std::optional<std::string> first_change(const TracedFileSystem& traced) {
  using Kind = TracedFileSystem::Kind;
  for (const TracedFileSystem::Call& call : traced.calls()) {
    const bool reads = call.kind == Kind::kLookUp || call.kind == Kind::kOpen ||
                       call.kind == Kind::kRead || call.kind == Kind::kLength ||
                       call.kind == Kind::kClose;
    if (!reads || call.access != FileSystem::Access::kRead) {
      return "operation " + std::to_string(call.number) + " on " + call.key;
    }
  }
  return std::nullopt;
}

}  // namespace telvix
