#include "check/folder_check.h"

#include "check/check_steps.h"
#include "common/environment_value.h"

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

std::string check_report(const FolderCheck& check) {
  std::string report;
  for (const Finding& finding : check.findings) report += finding_line(finding) + "\n";
  report += count_line(check.findings);
  if (!check.files.empty()) {
    report += " in ";
    for (std::size_t i = 0; i < check.files.size(); ++i) {
      report += (i > 0 ? ", " : "") + check.files[i];
    }
  }
  return report + "\n";
}

}  // namespace telvix
