// The sections of a run. The failure report names the one under way, its
// cause tells what the section covers, the check tells from it whether a
// failing call had reached the mailer's files, and the dry run tags each file
// the run changes with it, to tell afterwards which step changed what.
#pragma once

#include <cstdint>

namespace telvix {

// The sections that the failure report names.
namespace section {
inline constexpr std::int16_t kSearch = 0;
inline constexpr std::int16_t kLastCall = 100;
inline constexpr std::int16_t kHistory = 200;
inline constexpr std::int16_t kMailerLog = 300;
}  // namespace section

// Told as the run enters each section that changes a mailer file (100, 200,
// 300), before the file is named: the dry run notes which file each changes.
class SectionWatcher {
 public:
  virtual ~SectionWatcher() = default;
  virtual void entering(std::int16_t section) = 0;
};

}  // namespace telvix
