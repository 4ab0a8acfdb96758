// The DOS file-name rule. Every name given to open_input, open_append or
// open_record_file is taken whole and goes through it before the file system
// sees it: RunError 52 for an empty name, 68 for a device or a drive that does
// not exist, 64 for a name the rule refuses, each carrying the name as given.
#pragma once

#include <cstdint>
#include <optional>

#include "common/text.h"
#include "platform/file_system.h"

namespace telvix {

// `drives` supplies the current drive and each drive's current directory.
// Each component goes into the DosName in the form normalise_component gives
// it (dos/name_component.h); one without that form is refused.
DosName normalise_file_name(const Text& name, const FileSystem& drives);
// The same rule for a name that is only looked at: nullopt, with the RunError
// number in `*refusal`, for a name the rule refuses.
std::optional<DosName> form_file_name(const Text& name, const FileSystem& drives,
                                      std::int16_t* refusal);

}  // namespace telvix
