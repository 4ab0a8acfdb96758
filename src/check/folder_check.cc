#include "check/folder_check.h"

#include "check/check_steps.h"
#include "common/environment_value.h"
#include "common/message_rows.h"
#include "common/shown_text.h"

namespace telvix {

FolderCheck check_folder(FileSystem& file_system, const Environment& environment,
                         const std::optional<Text>& network_name) {
  FolderCheck check;
  // In the order a call reads them: TELVIX.DAT, the transfer log, then the
  // mailer files.
  const CheckedTable table = check_network_table(file_system, network_name, check.findings);
  if (table.file && table.file->name) check.files.push_back(table.file->name->text);
  const std::string log = check_transfer_log(file_system, environment_value(environment, "DSZLOG"),
                                             table, check.findings);
  if (!log.empty()) check.files.push_back(log);
  for (std::string& name : check_mailer_files(file_system, table, check.findings)) {
    check.files.push_back(std::move(name));
  }
  return check;
}

std::string check_report(const FolderCheck& check, std::size_t width) {
  const auto rows = [width](const std::string& line) {
    return message_rows("", MessageLine{shown(line), ""}, width);
  };
  std::string report;
  for (const Finding& finding : check.findings) report += rows(finding_line(finding));
  std::string counted = count_line(check.findings);
  const std::size_t files = check.files.size();
  if (files > 0) counted += " in " + std::to_string(files) + (files == 1 ? " file" : " files");
  return report + rows(counted);
}

}  // namespace telvix
