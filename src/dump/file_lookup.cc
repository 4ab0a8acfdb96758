#include "dump/file_lookup.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "dos/letter_case.h"
#include "dos/name_component.h"
#include "dos/path_text.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"

namespace telvix {

FileLookup look_up_file(const std::string& file, const std::string& drives_setting) {
  namespace fs = std::filesystem;
  FileLookup lookup{file, std::nullopt, std::nullopt};
  std::error_code error;
  const fs::path given(file);
  // Only a name that is missing as spelled is looked up; a file that is there,
  // or cannot be told, is read as given and tells its own problem.
  if (file.empty() || fs::symlink_status(given, error).type() != fs::file_type::not_found) {
    return lookup;
  }

  // The blanks that end a name or its extension fall away, as telvix drops
  // them ("OUTBOUND.HIS " is OUTBOUND.HIS).
  const std::string base = without_padding_blanks(given.filename().string());
  const std::optional<std::string> component = normalise_component(base);
  if (!component || *component != upper_case(base)) return lookup;
  const fs::path folder = fs::absolute(given, error).parent_path();
  if (error) return lookup;

  // The file system telvix would make in that folder, asked for the name
  // there: the folders on the way count as the host spells them.
  std::string problem;
  const auto host = HostFileSystem::create(drives_setting, folder.string(), &problem);
  if (!host) return lookup;
  std::string clash;
  host->set_message_sink([&clash](const std::string& line) { clash = line; });
  DosName name;
  name.drive = host->current_drive();
  name.components = host->current_directory(name.drive).value_or(std::vector<std::string>{});
  name.host_components = name.components.size();
  name.components.push_back(*component);
  name.text = dos_path_text(name.drive, name.components, name.components.size());
  const std::optional<std::string> found = host->host_path(name);
  if (!clash.empty()) {
    lookup.problem = clash;
    return lookup;
  }
  if (!found || fs::status(fs::path(*found), error).type() == fs::file_type::not_found) {
    return lookup;
  }
  // Shown as the argument's folder with the name found there.
  lookup.path = (given.parent_path() / fs::path(*found).filename()).string();
  lookup.note = file + ": no file of that spelling; reading " + lookup.path +
                ", the file telvix finds under that name";
  return lookup;
}

}  // namespace telvix
