#include "transferlog/dissect_line.h"

#include <optional>

#include "common/text.h"

namespace telvix {

// The cuts are made in place (dissect_line_fast.cc), then the fields copied.
std::optional<TransferFields> dissect_line(const Text& line) {
  TransferFieldViews views;
  if (!dissect_line_in_place(line, views)) return std::nullopt;
  return TransferFields{Text(views.bytes()), Text(views.bps()), Text(views.cps()),
                        Text(views.remainder)};
}

}  // namespace telvix
