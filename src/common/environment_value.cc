#include "common/environment_value.h"

#include "common/run_error.h"

namespace telvix {

Text environment_value_or_failure(const Environment& environment, const Text& name,
                                  std::int16_t* failure) {
  *failure = 0;
  if (name.empty() || name.find_first_of(" =") != Text::npos) {
    *failure = error::kIllegalFunctionCall;
    return Text{};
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

Text environment_value(const Environment& environment, const Text& name) {
  std::int16_t failure = 0;
  Text value = environment_value_or_failure(environment, name, &failure);
  if (failure != 0) raise_error(failure);
  return value;
}

}  // namespace telvix
