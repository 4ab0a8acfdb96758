// The file channel itself: it owns every open file, releases what is still
// open when it ends, and closes what a failure left open (close_all).
#include "common/file_channel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "common/file_channel_detail.h"

namespace telvix {

using namespace file_channel_detail;

namespace {

// The channel's end: handles still held are released, nothing is written.
void release_unwritten(FileSystem& file_system, bool open, const DosName& name, FileHandle handle,
                       bool read_write) {
  if (open && !name.null_device) release(file_system, handle, read_write);
}

}  // namespace

FileChannel::FileChannel(FileSystem& file_system, std::size_t read_block)
    : file_system_(file_system), read_block_(read_block > 0 ? read_block : kDefaultReadBlock) {}

FileChannel::~FileChannel() {
  for (const auto& file : text_files_) {
    release_unwritten(file_system_, file->open, file->name, file->handle,
                      file->mode == TextMode::kAppend);
  }
  for (const auto& file : record_files_) {
    release_unwritten(file_system_, file->open, file->name, file->handle, true);
  }
}

void FileChannel::close_all() {
  for (const auto& file : text_files_) abandon(*file);
  for (const auto& file : record_files_) abandon(*file);
  std::optional<RunError> failure = std::move(put_back_failure_);
  put_back_failure_.reset();
  if (failure) raise_error(std::move(*failure));
}

void FileChannel::remember_put_back_failure(const DosName& name, RunError failure) {
  if (!put_back_failure_) put_back_failure_ = std::move(failure);
  outcomes_.push_back(Outcome{name.text, false, false});
}

void FileChannel::remember_kept(const DosName& name, bool created) {
  outcomes_.push_back(Outcome{name.text, true, created});
}

TextFile& FileChannel::add(std::unique_ptr<TextFile> file) {
  file->channel = this;
  text_files_.push_back(std::move(file));
  newest_name_ = &text_files_.back()->name;
  return *text_files_.back();
}

RecordFile& FileChannel::add(std::unique_ptr<RecordFile> file) {
  file->channel = this;
  record_files_.push_back(std::move(file));
  newest_name_ = &record_files_.back()->name;
  return *record_files_.back();
}

}  // namespace telvix
