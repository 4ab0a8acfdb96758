/*
 * Settles how a message names a file: raw text is first completed to a DOS name, then located on
 * the host.
 */
#include "common/file_words.h"

#include <cstdint>
#include <optional>

#include "common/file_name.h"

namespace telvix {

FileWords file_words(const FileSystem& file_system, const DosName& name) {
  FileWords words;
  const std::optional<HostLocation> location = file_system.locate(name);
  if (file_system.maps_drives()) {
    words.name = name.text;
    // Without a location host_path stays empty, and first_mention then gives the DOS name alone.
    if (location) words.host_path = location->path;
  } else {
    // A file system without host paths (the null device) keeps the DOS name.
    words.name = location ? location->shown : name.text;
  }
  return words;
}

FileWords file_words(const FileSystem& file_system, const Text& given) {
  std::int16_t refusal = 0;
  const std::optional<DosName> name = form_file_name(given, file_system, &refusal);
  // The refusal code is dropped; the empty host_path keeps FD?.LOG as just "FD?.LOG", drives
  // mapped or not.
  if (!name) return FileWords{in_quotes(given), ""};
  return file_words(file_system, *name);
}

std::string first_mention(const FileWords& words) {
  if (words.host_path.empty()) return words.name;
  return words.name + " (" + words.host_path + ")";
}

}  // namespace telvix
