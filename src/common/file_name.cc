#include "common/file_name.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "dos/name_component.h"
#include "dos/path_text.h"

namespace telvix {
namespace {

// The longest completed name DOS accepts.
constexpr std::size_t kMaxCompletedLength = 129;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "COM1:" and its kin: character devices named with a colon behind them.
bool names_colon_device(const Text& name) {
  if (name.size() < 5 || name[4] != ':') return false;
  constexpr std::array<std::string_view, 9> kDevices = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                        "LPT1", "LPT2", "LPT3", "PIPE"};
  const std::string head = upper_case(name.substr(0, 4));
  for (std::string_view device : kDevices) {
    if (head == device) return true;
  }
  return false;
}

}  // namespace

std::optional<DosName> form_file_name(const Text& name, const FileSystem& drives,
                                      std::int16_t* refusal) {
  const auto refuse = [refusal](std::int16_t number) {
    *refusal = number;
    return std::nullopt;
  };
  if (name.empty()) return refuse(error::kBadFileNameOrNumber);
  if (names_colon_device(name)) return refuse(error::kDeviceUnavailable);

  DosName result;
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    result.drive = upper_case_letter(name[0]);
    if (result.drive < 'A' || result.drive > 'Z') return refuse(error::kDeviceUnavailable);
    rest.remove_prefix(2);
  } else {
    result.drive = drives.current_drive();
  }
  // Asked for absolute names too: a drive without a current directory does not
  // exist, whatever the name says below its root.
  std::optional<std::vector<std::string>> current = drives.current_directory(result.drive);
  if (!current) return refuse(error::kDeviceUnavailable);
  if (rest.empty() || !is_separator(rest.front())) {
    result.components = std::move(*current);
    result.host_components = result.components.size();
  }

  for (char c : rest) {
    if (is_refused_in_name(c)) return refuse(error::kBadFileName);
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string component(rest.substr(start, end - start));
    start = end + 1;
    // Empty components (doubled or trailing separators) name nothing and are
    // dropped, like ".".
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      if (result.components.empty()) return refuse(error::kBadFileName);
      result.components.pop_back();
      if (result.host_components > result.components.size()) {
        result.host_components = result.components.size();
      }
      continue;
    }
    std::optional<std::string> normalised = normalise_component(component);
    if (!normalised) return refuse(error::kBadFileName);
    result.components.push_back(std::move(*normalised));
  }

  // The limit judges the name TELVIX was given: "X:\" plus the components that
  // come from the given name, after the rule. The working directory, which
  // stands in for DOS's current directory, counts as nothing, so that a deep
  // host folder does not make short relative names fail.
  std::size_t length = 3;
  for (std::size_t i = result.host_components; i < result.components.size(); ++i) {
    length += result.components[i].size() + (i > result.host_components ? 1 : 0);
  }
  if (length > kMaxCompletedLength) return refuse(error::kBadFileName);

  // A device name is the device in whatever folder and with whatever
  // extension, as DOS takes it; NUL is served (as the null device), the
  // others are not. A host path ("/srv/bbs/logs/com1.log") leads to a plain
  // file where no DOS program looks.
  if (result.components.size() > result.host_components) {
    const std::string& last = result.components.back();
    const std::string_view base = std::string_view(last).substr(0, last.find('.'));
    if (names_device(base) && (name.front() != '/' || drives.shows_devices(result))) {
      if (base != "NUL") return refuse(error::kDeviceUnavailable);
      result.null_device = true;
    }
  }

  result.text = dos_path_text(result.drive, result.components, result.components.size());
  return result;
}

DosName normalise_file_name(const Text& name, const FileSystem& drives) {
  std::int16_t refusal = 0;
  std::optional<DosName> formed = form_file_name(name, drives, &refusal);
  if (!formed) {
    RunError failure{refusal};
    failure.given_name = name;
    raise_error(std::move(failure));
  }
  return std::move(*formed);
}

}  // namespace telvix
