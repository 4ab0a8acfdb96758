#include "dump/other_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "common/data_lines.h"
#include "common/file_channel.h"
#include "common/file_name.h"
#include "config/network_table.h"
#include "dump/record_reader.h"
#include "platform/host_byte_stream.h"
#include "platform/host_file_system.h"

namespace telvix {
namespace {

// How much of a file is looked at to tell text.
constexpr std::size_t kTextBytes = 4096;
// How much of TELVIX.DAT is read for its first two lines: two texts of the
// longest length, with room for their line ends and NULs.
constexpr std::size_t kTableBytes = 128 * 1024;

// The first `most` bytes of the regular file at `path`; nullopt when it
// cannot be read.
std::optional<std::string> start_of(const std::string& path, std::size_t most) {
  const OpenedSource opened = open_host_source(path);
  if (!opened.source || opened.kind != PathKind::kRegular) return std::nullopt;
  return read_start(*opened.source, most);
}

// The host path that a DOS name stands for in `host`, as telvix opens it.
std::optional<std::string> host_path_of(const HostFileSystem& host, const Text& name) {
  std::int16_t refusal = 0;
  const std::optional<DosName> dos_name = form_file_name(name, host, &refusal);
  if (!dos_name || dos_name->null_device) return std::nullopt;
  return host.host_path(*dos_name, false);
}

bool named_as_mailer_log(const std::string& path, const std::string& drives_setting) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path folder = fs::absolute(fs::path(path), error).parent_path();
  if (error) return false;
  // The file system telvix would make in that folder, as if it ran there.
  std::string problem;
  const auto host = HostFileSystem::create(drives_setting, folder.string(), &problem);
  if (!host) return false;
  const std::optional<std::string> table_path = host_path_of(*host, kNetworkTableFileName);
  if (!table_path) return false;
  std::optional<std::string> table = start_of(*table_path, kTableBytes);
  if (!table) return false;
  table->resize(std::min(table->size(), table->find(kEndOfData)));
  std::size_t odd_end = 0;
  const std::vector<std::string> lines = data_lines(*table, &odd_end);
  // Line 2 names the mailer log.
  if (lines.size() < 2) return false;
  const std::optional<std::string> log_path = host_path_of(*host, lines[1]);
  return log_path && fs::equivalent(fs::path(*log_path), fs::path(path), error) && !error;
}

}  // namespace

bool reads_as_text(std::string_view start) {
  const std::string_view data = start.substr(0, start.find(kEndOfData));
  if (data.empty()) return false;
  return std::all_of(data.begin(), data.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 0x20 ? code != 0x7F : c == '\t' || c == '\n' || c == '\f' || c == '\r';
  });
}

OtherFile other_file_kind(const std::string& path, const std::string& drives_setting) {
  if (host_path_kind(path) != PathKind::kRegular) return OtherFile::kUnknown;
  if (named_as_mailer_log(path, drives_setting)) return OtherFile::kMailerLog;
  const std::optional<std::string> start = start_of(path, kTextBytes);
  return start && reads_as_text(*start) ? OtherFile::kText : OtherFile::kUnknown;
}

}  // namespace telvix
