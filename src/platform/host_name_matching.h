// Which host entry of a folder a DOS name component stands for.
//
// A DOS emulator shows the entries of a mapped drive folder, and of every
// folder below it, to the mailer. It shows an entry under its own name
// upper-cased when that is a valid DOS name, and a longer name under a
// made-up ~N name. So inside such a folder a DOS name means only an entry
// whose name is the same but for letter case; two of those are a clash, for
// the emulator might show either. Elsewhere (no mapping, the host's own tree,
// the folders above a drive folder) no emulator looks, and a longer host
// name also answers to its 8.3 form.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace telvix {

// The entry of `folder` for the DOS component `wanted`, outside the folders
// an emulator shows; nullopt in *found when there is none. When several
// entries match, the closest match wins: the exact spelling, then the same
// name in another letter case, then a name whose 8.3 form is `wanted` (but
// not one that ends its base or extension in a blank: DOS cannot spell it,
// so it is a stray copy made by a program that kept a name's blanks); among
// equally close ones, the first in byte order. With `want_folder` only
// folders count, so that a file never hides a folder that matches less
// closely.
HostError find_entry(const std::string& folder, const std::string& wanted, bool want_folder,
                     std::optional<std::string>* found);

// The entry of `folder`, a folder that an emulator shows, for the DOS
// component `wanted`: the one entry whose name is `wanted` but for letter
// case. nullopt in *found when there is none, or when a folder is wanted and
// that entry is not one. Entries of every kind count, for the emulator takes
// the name for whichever it meets. Two or more such entries:
// kNameClash, with their names in byte order in *clash.
HostError find_shown_entry(const std::string& folder, const std::string& wanted, bool want_folder,
                           std::optional<std::string>* found, std::vector<std::string>* clash);

// The line that tells of a clash: "C:\FD\FD.LOG matches FD.LOG and fd.log;
// keep one".
std::string clash_line(const std::string& dos_path, const std::vector<std::string>& entries);

}  // namespace telvix
