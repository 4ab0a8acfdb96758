// The two kinds of file telvix-dump reads, and the kind a file's name tells.
#pragma once

#include <optional>
#include <string>

namespace telvix {

enum class DumpKind { kLastCall, kHistory };

// The kind that a file's name tells: a base name that begins with LASTCALL, or
// the base name OUTBOUND.HIS, in any letter case and without the blanks that
// end its name or extension, as telvix drops them; nullopt for any other
// name. Both "/" and "\" separate folders.
std::optional<DumpKind> dump_kind_of_name(const std::string& path);

// "a LASTCALL file", "an OUTBOUND.HIS file".
const char* dump_kind_phrase(DumpKind kind);

}  // namespace telvix
