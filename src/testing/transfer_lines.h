// Transfer-log lines for tests, as DSZ writes them, and text files made of
// lines: the same few helpers for every test that builds a transfer log or a
// TELVIX.DAT.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace telvix {

// Lines joined, each ended by CR LF, as a text file holds them.
inline std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// `count` copies of `text`, one after another.
inline std::string repeated(std::size_t count, const std::string& text) {
  std::string copies;
  copies.reserve(count * text.size());
  for (std::size_t i = 0; i < count; ++i) copies += text;
  return copies;
}

// The fields of a transfer line that tests vary, the file name second since
// every line names one; the rest stand as DSZ writes them (19200 bps, no
// errors, 1024-byte blocks).
struct TransferLine {
  char code = 'Z';
  std::string file;
  std::string bytes = "46080";
  std::string cps = "1750";
  std::string serial = "1234";
};

// {'Z', "C:\\PKT\\HARB.QWK"} is
// "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:\PKT\HARB.QWK 1234",
// without its line end.
inline std::string transfer_line(const TransferLine& line) {
  return std::string(1, line.code) + "  " + line.bytes + " 19200 bps " + line.cps +
         " cps   0 errors     0  1024 " + line.file + " " + line.serial;
}

// The same line as it stands in the log, ended by CR LF.
inline std::string log_line(const TransferLine& line) { return transfer_line(line) + "\r\n"; }

// The lines of the worked example's transfer log, oldest first: an older
// HUB42.QWK, HUB42.REP (its code letter in lower case), another network's
// packet received with R, and the newest HUB42.QWK.
namespace worked_example {
inline const std::string kOlderQwk =
    "Z  39424 19200 bps 1702 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1230";
inline const std::string kRep =
    "z  2811 19200 bps 1405 cps   0 errors     0  1024 C:\\PKT\\HUB42.REP 1231";
inline const std::string kOtherReceived =
    "R  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\OTHER.QWK 1232";
inline const std::string kQwk =
    "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1233";
}  // namespace worked_example

}  // namespace telvix
