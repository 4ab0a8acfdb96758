// How a message names a file: as the sysop knows it, in one form throughout.
//
// Without a drive mapping the sysop knows the host's files: a file is named
// by its host path as found on disk, relative to the working folder when it
// lies inside it ("DSZ.LOG", "logs/FD.LOG"), and a file still to be created
// by the path it will be created under. With drive letters mapped onto host
// folders (TELVIX_DRIVES) the sysop writes DOS names: a file is named by its
// DOS name, and where a message names it first, its host path beside it.
//
// The words are the bytes of the names; the message they stand in is
// escaped as a whole when it is shown.
#pragma once

#include <string>

#include "common/text.h"
#include "platform/file_system.h"

namespace telvix {

struct FileWords {
  std::string name;       // how every mention names the file
  std::string host_path;  // with drives mapped, where the file lies; "" otherwise
};

FileWords file_words(const FileSystem& file_system, const DosName& name);
// A name as TELVIX.DAT or DSZLOG gives it, completed by the file-name rule;
// one the rule refuses is named as given, in double quotes.
FileWords file_words(const FileSystem& file_system, const Text& given);

// The first mention of the file: "C:\FD\FD.LOG (/srv/bbs/drive_c/FD/fd.log)",
// or the name alone where there is no host path to add.
std::string first_mention(const FileWords& words);

}  // namespace telvix
