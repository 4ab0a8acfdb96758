// Which networks' packets a transfer log names at all, so that the check can
// show in full the networks a call of this log has something to find for,
// and count the others, whose calls all meet the same lines alike.
#pragma once

#include <vector>

#include "common/text.h"
#include "transferlog/transfer_log.h"

namespace telvix {

// For each packet id: whether a line of the log holds <id>.QWK or <id>.REP,
// letter case aside (a..z, as the search folds it), anywhere in the line.
// A packet id named nowhere cannot be found by a search of the log.
std::vector<bool> packet_ids_named(const TransferLog& log, const std::vector<Text>& packet_ids);

}  // namespace telvix
