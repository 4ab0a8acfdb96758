// How the check looks at a file: by its DOS name, through the file system's
// inspect and reads of a file opened for reading only, never raising.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/findings.h"
#include "common/data_lines.h"
#include "common/file_words.h"
#include "common/text.h"
#include "platform/file_system.h"

namespace telvix {

struct FileLook {
  Text given;                   // the name as TELVIX.DAT or DSZLOG gives it
  std::optional<DosName> name;  // nullopt for a name the rule refuses
  std::int16_t refusal = 0;     // then: the RunError number
  EntryFacts facts;
  FileWords words;  // how the findings name it
};

// Forms the name and inspects the file.
FileLook look_at(FileSystem& file_system, const Text& given);

// A finding about the file, named as the sysop knows it (the given name,
// quoted, where the rule refuses it); `error` where a rule of the call
// returned the error it fails with.
Finding finding_about(const FileLook& look, FindingKind kind, std::string detail = "",
                      std::int16_t error = 0);

// The file's bytes up to its first 1Ah (its data), read whole from a handle
// opened for reading only; nullopt when it cannot be read.
std::optional<std::string> read_data(FileSystem& file_system, const DosName& name);
// The whole file, 1Ah marks and what follows them included.
std::optional<std::string> read_bytes(FileSystem& file_system, const DosName& name);

// Findings that the name itself or its folder's other entries call for: a
// component of nine or more characters without a dot (all but the last
// `exempt_last` ones), and in a folder a DOS emulator shows, host names
// differing only in case and a long host name of the same 8.3 form.
void add_name_findings(const FileLook& look, bool exempt_last, std::vector<Finding>& findings);

}  // namespace telvix
