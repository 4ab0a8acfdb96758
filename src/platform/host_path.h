// Absolute host paths taken apart and put together again.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace telvix {

// The folder names of a path, from the root down.
using PathComponents = std::vector<std::string>;

// The folder names of an absolute host path; nullopt for a relative one. With
// `resolve_dots`, "." and ".." are resolved; without, a path that holds
// either is refused (nullopt).
std::optional<PathComponents> split_absolute(const std::string& path, bool resolve_dots);
// The absolute path of `components`: "/" when there are none.
std::string join_absolute(const PathComponents& components);

// `name` inside `folder`.
std::string child_path(const std::string& folder, const std::string& name);
// The folder that holds `path`; "/" for an entry of the root.
std::string parent_path(const std::string& path);

// The host's own spelling of an existing path, with its symbolic links
// resolved, so that the working directory and the mapped drive folders
// compare alike; the path as given when it cannot be resolved.
std::string canonical(const std::string& path);

}  // namespace telvix
