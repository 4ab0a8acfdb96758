// The example mailer folder (examples/mailer) on the in-memory disk, for
// tests of whole runs.
#pragma once

#include <string>

#include "testing/example_mailer.h"
#include "testing/fake_file_system.h"

namespace telvix {

// The example's files at the root of drive C; without the mailer's three
// files for a first run, which finds only TELVIX.DAT and the transfer log.
inline FakeFileSystem example_folder(bool with_mailer_files = true) {
  FakeFileSystem files;
  for (const char* name : {"TELVIX.DAT", "DSZ.LOG"}) {
    files.add_file(std::string("C:\\") + name, example_file(name));
  }
  if (with_mailer_files) {
    for (const char* name : {"LASTCALL.1", "OUTBOUND.HIS", "FD.LOG"}) {
      files.add_file(std::string("C:\\") + name, example_file(name));
    }
  }
  return files;
}

}  // namespace telvix
