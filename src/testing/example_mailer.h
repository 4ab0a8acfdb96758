// The example mailer folder (examples/mailer) for tests: its files' bytes, and
// the folder set up in the in-memory file system or in a folder on the host.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "common/encoding.h"
#include "mailerstats/records.h"
#include "testing/fake_file_system.h"

namespace telvix {

// The transfer log and the network table, which a call only reads.
inline constexpr const char* kExampleInputFiles[] = {"TELVIX.DAT", "DSZ.LOG"};
// The mailer's three files, in the order a call updates them.
inline constexpr const char* kExampleMailerFiles[] = {"LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"};

// Whether the example folder holds the mailer's files, or only what a first
// call finds (TELVIX.DAT and the transfer log).
enum class MailerFiles : bool { kPresent, kAbsent };

// The bytes of examples/mailer/<name>; empty when there is no such file.
inline std::string example_file(const std::string& name) {
  std::ifstream in(std::string(TELVIX_SOURCE_DIR) + "/examples/mailer/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The example's LASTCALL.1 with its received total set.
inline std::string last_call_with_received_total(std::int32_t total) {
  std::string record = example_file("LASTCALL.1");
  put_bytes(record, last_call_layout::kReceivedTotal, pack_long(total));
  return record;
}

// Calls put(name, bytes) for each file of the example folder.
template <typename Put>
void for_each_example_file(MailerFiles mailer_files, Put&& put) {
  for (const char* name : kExampleInputFiles) put(std::string(name), example_file(name));
  if (mailer_files == MailerFiles::kAbsent) return;
  for (const char* name : kExampleMailerFiles) put(std::string(name), example_file(name));
}

// The example folder's files in the in-memory folder `folder`, written with
// its last backslash: C:\ (the default), or C:\MAIL\ for one below the root.
inline void add_example_folder(FakeFileSystem& fs, const std::string& folder = "C:\\",
                               MailerFiles mailer_files = MailerFiles::kPresent) {
  for_each_example_file(mailer_files, [&](const std::string& name, const std::string& bytes) {
    fs.add_file(folder + name, bytes);
  });
}

// The example folder's files written into the host folder `folder`; false
// when one of them could not be written.
inline bool write_example_folder(const std::string& folder,
                                 MailerFiles mailer_files = MailerFiles::kPresent) {
  bool written = true;
  for_each_example_file(mailer_files, [&](const std::string& name, const std::string& bytes) {
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    written = written && !out.fail();
  });
  return written;
}

}  // namespace telvix
