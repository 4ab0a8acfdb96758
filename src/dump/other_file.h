// What a file whose name tells neither kind is, so that telvix-dump can tell
// its user what to read it with.
#pragma once

#include <string>
#include <string_view>

namespace telvix {

enum class OtherFile {
  kUnknown,
  kMailerLog,  // the mailer's log, as the TELVIX.DAT beside it names it
  kText,
};

// Whether the first bytes of a file read as text, as DOS writes it: its data
// (the bytes up to the first 1Ah) is not empty and holds no control byte but
// tab, line feed, form feed and carriage return. Bytes from 80h on are the
// code page's letters and lines.
bool reads_as_text(std::string_view start);

// What the regular file at the host path `path` is: the mailer's log when the
// TELVIX.DAT beside it names it so (found, read and followed as telvix does:
// `drives_setting` is TELVIX_DRIVES), else text when its first bytes read as
// text. A file that cannot be read is kUnknown.
OtherFile other_file_kind(const std::string& path, const std::string& drives_setting);

}  // namespace telvix
