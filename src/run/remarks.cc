#include "run/remarks.h"

namespace telvix {

std::vector<std::string> Remarks::lines() const {
  std::vector<std::string> all = causes_;
  all.insert(all.end(), notes_.begin(), notes_.end());
  return all;
}

std::string Remarks::text() const {
  std::string text;
  for (const std::string& line : lines()) text += "telvix: " + line + "\n";
  return text;
}

}  // namespace telvix
