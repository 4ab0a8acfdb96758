// What the listings of telvix-dump share: the two styles, and what a listing
// tells beside its output.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace telvix {

enum class DumpStyle { kColumns, kCsv };

// For standard error, after the listing's output.
struct ListingReport {
  std::vector<std::string> notes;  // the listing stands
  // The file is damaged: the output shows what of it is whole.
  std::optional<std::string> damage;
  // The file could not be read to its end: the output shows what was read.
  std::optional<std::string> failure;
  bool shown = false;   // some of the listing was written
  bool written = true;  // false: the output could not be written
};

}  // namespace telvix
