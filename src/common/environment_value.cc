#include "common/environment_value.h"

#include "common/run_error.h"

namespace telvix {

Text environment_value(const Environment& environment, const Text& name) {
  if (name.empty() || name.find_first_of(" =") != Text::npos) {
    raise_error(error::kIllegalFunctionCall);
  }
  // The first entry that starts with exactly "NAME=" wins; its value runs to
  // the end of the entry, blanks and further equals signs included.
  for (const std::string& entry : environment.entries()) {
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        entry.compare(0, name.size(), name) == 0) {
      return entry.substr(name.size() + 1);
    }
  }
  return Text{};
}

}  // namespace telvix
