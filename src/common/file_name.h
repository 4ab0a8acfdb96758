// The DOS file-name rule. Every name given to open_input, open_append or
// open_record_file is taken whole and goes through it before the file system
// sees it: RunError 52 for an empty name, 68 for a device or a drive that does
// not exist, 64 for a name the rule refuses.
#pragma once

#include <optional>
#include <string>

#include "common/text.h"
#include "platform/file_system.h"

namespace telvix {

// `drives` supplies the current drive and each drive's current directory.
DosName normalise_file_name(const Text& name, const FileSystem& drives);

// One path component under the rule: upper case, the ninth character of a
// name without a dot starting the extension, the extension cut to three
// characters, an empty extension dropped ("FOO." is "FOO"). nullopt for a
// component the rule refuses: empty, "." or "..", a leading or second dot, a
// forbidden character, * or ?. The host file system finds a host entry by
// this form of its own name.
std::optional<std::string> normalise_component(const std::string& component);

}  // namespace telvix
