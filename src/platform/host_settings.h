// TELVIX's own settings, which the sysop gives in the environment, and the
// one place that reads them there:
// - TELVIX_DRIVES maps drive letters to host folders, for example
//   "C=/srv/bbs/drive_c;D=/srv/bbs/drive_d" (host_file_system.h says what
//   that changes);
// - TELVIX_LOCK_WAIT is how long to wait for a lock that another program
//   holds on a file: seconds, 5 without it, 0 for no wait;
// - TERM tells whether the terminal on standard output can be drawn on.
// DSZLOG is no setting of TELVIX's own: it names the mailer's transfer log,
// and the run looks it up there through the Environment.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace telvix {

inline constexpr char kDrivesSettingName[] = "TELVIX_DRIVES";
inline constexpr char kLockWaitSettingName[] = "TELVIX_LOCK_WAIT";
inline constexpr char kTerminalSettingName[] = "TERM";
inline constexpr std::chrono::milliseconds kDefaultLockWait{5000};

// The settings as the environment gives them, each "" when it is not set.
struct HostSettings {
  std::string drives;
  std::string lock_wait;
  std::string terminal;
};

// The settings of the process environment.
HostSettings read_host_settings();

// The drive letters and their host folders that a TELVIX_DRIVES setting
// maps: "LETTER=/folder" items separated by semicolons, letters in either
// case, empty items ignored. Each folder is kept in its host spelling (see
// canonical in host_path.h). false, with `*problem` set, for a setting that
// cannot be read or maps no drive.
bool read_drives_setting(const std::string& setting, std::map<char, std::string>* drives,
                         std::string* problem);

// The lock wait that a TELVIX_LOCK_WAIT setting asks for: seconds, with a
// fraction if need be (kept to the millisecond), at most a day;
// kDefaultLockWait for "". nullopt, with `*problem` set when `problem` is not
// nullptr, for a setting that cannot be read.
std::optional<std::chrono::milliseconds> lock_wait_of(const std::string& setting,
                                                      std::string* problem);

// Whether a terminal with this TERM setting can be drawn on. Unset, empty or
// "dumb" says nothing of cursor moves and clearing, so such a terminal gets
// the plain form that redirected output gets.
bool terminal_can_be_drawn_on(const std::string& terminal);

}  // namespace telvix
