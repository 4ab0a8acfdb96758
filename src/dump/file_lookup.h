// Which host file telvix-dump reads for a FILE argument: the file itself when
// it exists in that spelling, or else the one that telvix would open under
// that name, found by the host file system's own matching rule (the same
// name in another letter case, or outside the drive folders also a longer
// name by its 8.3 form).
#pragma once

#include <optional>
#include <string>

namespace telvix {

struct FileLookup {
  std::string path;  // what to read: the file found, or the argument as given
  // For standard error: the argument was found under another name.
  std::optional<std::string> note;
  // For standard error: the argument names two files at once; nothing to read.
  std::optional<std::string> problem;
};

// `drives_setting` is TELVIX_DRIVES ("" when unset), which tells the drive
// folders. A base name with no DOS form of its own (a long one, say) is not
// looked up: DOS would cut it to another name.
FileLookup look_up_file(const std::string& file, const std::string& drives_setting);

}  // namespace telvix
