#include "platform/host_settings.h"

#include <cstdint>
#include <cstdlib>

#include "dos/letter_case.h"
#include "platform/host_path.h"

namespace telvix {
namespace {

std::string setting_named(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

HostSettings read_host_settings() {
  HostSettings settings;
  settings.drives = setting_named(kDrivesSettingName);
  settings.lock_wait = setting_named(kLockWaitSettingName);
  settings.terminal = setting_named(kTerminalSettingName);
  return settings;
}

bool read_drives_setting(const std::string& setting, std::map<char, std::string>* drives,
                         std::string* problem) {
  std::size_t start = 0;
  while (start <= setting.size()) {
    std::size_t end = setting.find(';', start);
    if (end == std::string::npos) end = setting.size();
    const std::string item = setting.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const char letter = upper_case_letter(item.front());
    if (item.size() < 2 || item[1] != '=' || letter < 'A' || letter > 'Z') {
      *problem = "\"" + item + "\" is not a drive letter, \"=\" and a folder";
      return false;
    }
    const std::optional<PathComponents> folder = split_absolute(item.substr(2), false);
    if (!folder) {
      *problem = "\"" + item + "\": the folder must be an absolute path without \".\" or \"..\"";
      return false;
    }
    if (drives->count(letter) != 0) {
      *problem = std::string("drive ") + letter + " is mapped twice";
      return false;
    }
    (*drives)[letter] = canonical(join_absolute(*folder));
  }
  if (drives->empty()) {
    *problem = "the setting maps no drive";
    return false;
  }
  return true;
}

std::optional<std::chrono::milliseconds> lock_wait_of(const std::string& setting,
                                                      std::string* problem) {
  if (setting.empty()) return kDefaultLockWait;
  // Whole seconds, then, after a dot, a fraction kept to the millisecond.
  constexpr std::int64_t kMostSeconds = 24 * 60 * 60;
  const auto digit_at = [&](std::size_t at) {
    return at < setting.size() && setting[at] >= '0' && setting[at] <= '9';
  };
  bool readable = digit_at(0);
  std::size_t at = 0;
  std::int64_t milliseconds = 0;
  for (; readable && digit_at(at); ++at) {
    milliseconds = milliseconds * 10 + (setting[at] - '0') * 1000;
    readable = milliseconds <= kMostSeconds * 1000;
  }
  if (readable && at < setting.size() && setting[at] == '.') {
    ++at;
    readable = digit_at(at);
    for (std::int64_t scale = 100; readable && digit_at(at); ++at, scale /= 10) {
      milliseconds += (setting[at] - '0') * scale;
    }
  }
  if (!readable || at != setting.size() || milliseconds > kMostSeconds * 1000) {
    if (problem != nullptr) {
      *problem = std::string(kLockWaitSettingName) + ": \"" + setting +
                 "\" is not a number of seconds from 0 to " + std::to_string(kMostSeconds);
    }
    return std::nullopt;
  }
  return std::chrono::milliseconds(milliseconds);
}

bool terminal_can_be_drawn_on(const std::string& terminal) {
  return !terminal.empty() && terminal != "dumb";
}

}  // namespace telvix
