// The steps of the folder check, one file each, and what they hand on.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/file_look.h"
#include "check/findings.h"
#include "common/text.h"
#include "config/network_table.h"
#include "platform/file_system.h"

namespace telvix {

// What the check read of TELVIX.DAT.
struct CheckedTable {
  std::optional<FileLook> file;
  bool names_read = false;  // lines 1 and 2 were there
  Text last_call_suffix;
  Text mailer_log_name;
  std::vector<NetworkEntry> rows;      // the rows a call reads, in order
  std::vector<std::size_t> looked_at;  // indexes into rows: the networks to look at
};

CheckedTable check_network_table(FileSystem& file_system, const std::optional<Text>& network_name,
                                 std::vector<Finding>& findings);

// The transfer log named by `dszlog`, for the networks the table check chose.
// Gives its completed name, "" when there is none.
std::string check_transfer_log(FileSystem& file_system, const Text& dszlog,
                               const CheckedTable& table, std::vector<Finding>& findings);

// The three mailer files; gives their completed names.
std::vector<std::string> check_mailer_files(FileSystem& file_system, const CheckedTable& table,
                                            std::vector<Finding>& findings);

}  // namespace telvix
