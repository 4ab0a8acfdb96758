/*
 * Tells a file's kind from its base name, and names that kind in words for messages.
 */
#include "dump/dump_kind.h"

#include "dos/letter_case.h"
#include "dos/name_component.h"
#include "mailerstats/records.h"

namespace telvix {

std::optional<DumpKind> dump_kind_of_name(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string base = upper_case(
      without_padding_blanks(slash == std::string::npos ? path : path.substr(slash + 1)));
  // rfind with position 0 tests the start alone, so LASTCALL.1 matches and old-LASTCALL.1 does
  // not.
  if (base.rfind(kLastCallBaseName, 0) == 0) return DumpKind::kLastCall;
  if (base == kHistoryFileName) return DumpKind::kHistory;
  return std::nullopt;
}

const char* dump_kind_phrase(DumpKind kind) {
  return kind == DumpKind::kLastCall ? "a LASTCALL file" : "an OUTBOUND.HIS file";
}

}  // namespace telvix
