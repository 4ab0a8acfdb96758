#include "platform/host_mapping.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

namespace telvix {
namespace {

// The pages the fault handler answers for.
struct GuardedRange {
  char* begin = nullptr;
  char* end = nullptr;  // page-aligned
  std::size_t page_size = 0;
  volatile std::sig_atomic_t lost = 0;
};

std::atomic<GuardedRange*> guarded{nullptr};
struct sigaction previous_bus_action {};

// A fault inside the guarded pages means that the file no longer has them.
// From the faulting page to the end the mapping gets zero-filled pages
// instead, so that the access, repeated on return, reads zeros; the loss is
// noted. (mmap is a plain system call: safe to make here.) Any other SIGBUS
// is not ours: the action that was there before takes it, when a faulting
// access repeats, or at once for a signal that was sent.
void on_bus_error(int, siginfo_t* info, void*) {
  const int saved_errno = errno;
  GuardedRange* const range = guarded.load(std::memory_order_relaxed);
  char* const at = static_cast<char*>(info->si_addr);
  const bool fault = info->si_code > 0;
  bool mended = false;
  if (fault && range != nullptr && at >= range->begin && at < range->end) {
    const auto offset = static_cast<std::size_t>(at - range->begin);
    char* const page = range->begin + offset / range->page_size * range->page_size;
    void* const zeros =
        ::mmap(page, static_cast<std::size_t>(range->end - page), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    mended = zeros != MAP_FAILED;
    if (mended) range->lost = 1;
  }
  if (!mended) {
    ::sigaction(SIGBUS, &previous_bus_action, nullptr);
    if (!fault) ::raise(SIGBUS);
  }
  errno = saved_errno;
}

class HostMapping final : public FileMapping {
 public:
  HostMapping(char* begin, std::size_t size, std::size_t mapped, std::size_t page_size)
      : size_(size) {
    range_.begin = begin;
    range_.end = begin + mapped;
    range_.page_size = page_size;
  }
  ~HostMapping() override {
    if (guarding_) {
      guarded.store(nullptr);
      ::sigaction(SIGBUS, &previous_bus_action, nullptr);
    }
    ::munmap(range_.begin, static_cast<std::size_t>(range_.end - range_.begin));
  }
  HostMapping(const HostMapping&) = delete;
  HostMapping& operator=(const HostMapping&) = delete;

  char* data() override { return range_.begin; }
  std::size_t size() const override { return size_; }
  bool lost_bytes() const override { return range_.lost != 0; }
  void drop(std::size_t offset, std::size_t length) override {
    if (offset >= size_) return;
    if (length > size_ - offset) length = size_ - offset;
    const std::size_t page = range_.page_size;
    const std::size_t first = (offset + page - 1) / page * page;
    const std::size_t end = (offset + length) / page * page;
    if (end > first) ::madvise(range_.begin + first, end - first, MADV_DONTNEED);
  }

  // Starts answering for the mapping's faults.
  bool guard() {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previous_bus_action) != 0) return false;
    guarded.store(&range_);
    guarding_ = true;
    return true;
  }

 private:
  GuardedRange range_;
  std::size_t size_;
  bool guarding_ = false;
};

}  // namespace

std::unique_ptr<FileMapping> map_host_file(int fd, std::uint64_t length) {
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || length == 0 || guarded.load() != nullptr) return nullptr;
  const auto page_size = static_cast<std::size_t>(page);
  if (length > std::numeric_limits<std::size_t>::max() - page_size) return nullptr;
  const auto size = static_cast<std::size_t>(length);
  const std::size_t mapped = (size + page_size - 1) / page_size * page_size;
  void* const at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  std::unique_ptr<HostMapping> mapping(
      new (std::nothrow) HostMapping(static_cast<char*>(at), size, mapped, page_size));
  if (mapping == nullptr) {
    ::munmap(at, size);
    return nullptr;
  }
  // Without the guard the mapping is not safe to use: the file is read.
  if (!mapping->guard()) return nullptr;
  return mapping;
}

}  // namespace telvix
