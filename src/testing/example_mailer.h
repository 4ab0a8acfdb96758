// The files of the example mailer folder (examples/mailer), for tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace telvix {

// The bytes of examples/mailer/<name>; empty when there is no such file.
inline std::string example_file(const std::string& name) {
  std::ifstream in(std::string(TELVIX_SOURCE_DIR) + "/examples/mailer/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace telvix
