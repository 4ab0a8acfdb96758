// telvix --check: reads everything a call would read, writes nothing (files
// are opened for reading only and never locked), and tells what it finds in
// TELVIX.DAT, the transfer log and the three mailer files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "check/findings.h"
#include "common/text.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace telvix {

struct FolderCheck {
  std::vector<Finding> findings;
  // The completed names of the files a call would use, in the order it uses
  // them (those that could be worked out).
  std::vector<std::string> files;
};

// `network_name`: the network to look at; nullopt for every network.
FolderCheck check_folder(FileSystem& file_system, const Environment& environment,
                         const std::optional<Text>& network_name);

// One line per finding, then the line that counts them and the files, each
// escaped; on a terminal of `width` columns (0: none) broken at blanks into
// rows, the rows after the first led by two blanks.
std::string check_report(const FolderCheck& check, std::size_t width = 0);

}  // namespace telvix
