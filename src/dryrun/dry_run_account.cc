#include "dryrun/dry_run_account.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dump/dump_text.h"
#include "dump/history_listing.h"
#include "dump/last_call_listing.h"
#include "mailerstats/records.h"

namespace telvix {
namespace {

using Change = CopyOnWriteFileSystem::Change;

constexpr char kUnreadable[] = "  (cannot be read back)\n";

std::string heading(const Change& change, const std::string& what) {
  return change.name + ": " + what + (change.created ? ", in a new file" : "") + "\n";
}

// Record 1 of LASTCALL<suffix>: the fields whose values change.
std::string last_call_changes(CopyOnWriteFileSystem& overlay, const Change& change) {
  constexpr std::size_t kLength = last_call_layout::kRecordLength;
  std::string text = heading(change, "record 1");
  if (!change.created && change.old_length < kLength) {
    text += "  the file grows from " + std::to_string(change.old_length) + " to " +
            std::to_string(change.length) + " bytes\n";
  }
  const std::optional<std::string> before = overlay.old_bytes(change, 0, kLength);
  const std::optional<std::string> after = overlay.new_bytes(change, 0, kLength);
  if (!before || !after) return text + kUnreadable;
  const std::vector<ShownField> old_fields = last_call_fields(*before);
  const std::vector<ShownField> new_fields = last_call_fields(*after);
  text += "offset  field                now -> after the call\n";
  for (std::size_t i = 0; i < new_fields.size(); ++i) {
    if (old_fields[i].value == new_fields[i].value) continue;
    text += last_call_field_line(new_fields[i], old_fields[i].value + " -> " + new_fields[i].value);
  }
  return text;
}

// OUTBOUND.HIS: each record written, numbered by where it goes.
std::string history_changes(const Change& change) {
  constexpr std::size_t kLength = history_layout::kRecordLength;
  std::string text;
  for (const auto& [offset, bytes] : change.written) {
    const std::size_t first = static_cast<std::size_t>(offset / kLength) + 1;
    const std::size_t count = bytes.size() / kLength;
    std::string what = count == 1 ? "record " + std::to_string(first)
                                  : "records " + std::to_string(first) + " to " +
                                        std::to_string(first + count - 1);
    what += offset >= change.old_length ? " appended" : " written over the file's last bytes";
    text += heading(change, what);
    if (change.old_length % kLength != 0) {
      text += "  the file's " + std::to_string(change.old_length) +
              " bytes are no whole number of records\n";
    }
    text += history_table(bytes.substr(0, count * kLength), first);
  }
  return text;
}

// The mailer log: the lines appended, as they would stand in it. Appending
// starts at the end-of-data mark where the file has one near its end, so the
// lines may take the place of the mark and what follows it.
std::string log_changes(const Change& change) {
  std::string text = heading(change, "lines appended");
  for (const auto& [offset, bytes] : change.written) {
    if (offset < change.old_length) {
      text += "  in place of its last " + std::to_string(change.old_length - offset) +
              " bytes, from the end-of-data mark at offset " + std::to_string(offset) + " on\n";
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      text += "  " + printable_text(bytes.substr(start, end - start), QuoteMark::kKept) + "\n";
      start = end + 2;
    }
  }
  return text;
}

}  // namespace

std::string DryRunAccount::text() {
  std::string account = "telvix: dry run: no file was written, created or locked.\n";
  const std::vector<Change> changes = overlay_.changes();
  if (changes.empty()) return account + "A real run would change no file.\n";
  account += "A real run would change:\n";
  for (const Change& change : changes) {
    switch (change.tag) {
      case section::kLastCall:
        account += last_call_changes(overlay_, change);
        break;
      case section::kHistory:
        account += history_changes(change);
        break;
      default:
        account += log_changes(change);
        break;
    }
  }
  return account;
}

}  // namespace telvix
