// DOS names for the tests of the host file system, made without the core's
// file-name rule so that those tests stand on the host layer alone.
#pragma once

#include <sstream>
#include <string>

#include "dos/letter_case.h"
#include "dos/name_component.h"
#include "platform/file_system.h"

namespace telvix {

// The DosName that the core's file-name rule makes of a plain name: a drive
// ("D:") or the current one, then components separated by backslashes, from
// the drive's root after a leading backslash, below its current directory
// otherwise.
inline DosName dos_name(const std::string& given, const FileSystem& fs) {
  DosName name;
  std::string path = given;
  name.drive = fs.current_drive();
  if (path.size() >= 2 && path[1] == ':') {
    name.drive = upper_case_letter(path[0]);
    path.erase(0, 2);
  }
  if (path.empty() || path.front() != '\\') {
    name.components = fs.current_directory(name.drive).value();
    name.host_components = name.components.size();
  }
  std::stringstream in(path);
  for (std::string part; std::getline(in, part, '\\');) {
    if (!part.empty()) name.components.push_back(normalise_component(part).value());
  }
  name.text = given;
  return name;
}

}  // namespace telvix
