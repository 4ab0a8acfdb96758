// Transfer-log texts for the microbenchmarks: the same traffic the bench script
// generates, one line per transfer, each ended by CR LF.
#pragma once

#include <cstddef>
#include <string>

namespace telvix::bench {

inline constexpr char kPacketLine[] =
    "Z  46080 19200 bps 1750 cps   0 errors     0  1024 C:\\PKT\\HUB42.QWK 1234";

// Pads a line with description text to `length` characters (0: as it is):
// text with a dot every 68 bytes, or with none.
inline std::string padded(std::string line, std::size_t length, bool dots = true) {
  const std::string filler =
      dots ? "Weekly nodelist segment and echomail archive for the regional hub. "
           : "Weekly nodelist segment and echomail archive for the regional hub; ";
  if (length == 0) return line;
  line += ' ';
  while (line.size() < length) line += filler;
  line.resize(length);
  return line;
}

// Transfer line `i` of ordinary traffic: files that are not the network's
// packets, mostly received, some sent, now and then a line of another kind.
inline std::string traffic_line(std::size_t i, std::size_t length, bool dots = true) {
  static const unsigned speeds[] = {9600, 14400, 19200, 28800, 33600};
  const char code = i % 97 == 0 ? 'E' : (i % 4 == 0 ? 'z' : 'Z');
  const unsigned bps = speeds[i % 5];
  std::string line(1, code);
  line += "  " + std::to_string(1024 + (i * 7919) % 400000);
  line += " " + std::to_string(bps) + " bps ";
  line += std::to_string(bps / 11 + i % 50) + " cps   0 errors     0  1024 ";
  std::string serial = std::to_string(100000 + i).substr(1);
  line += "C:\\DL\\F" + serial + ".ZIP " + std::to_string(1000 + i % 9000);
  return padded(line, length, dots);
}

// A whole log of `lines` lines of `length` characters (0: typical lengths,
// about 73) before their CR LF, the network's received packet on the oldest.
inline std::string transfer_log_text(std::size_t lines, std::size_t length) {
  std::string text = padded(kPacketLine, length) + "\r\n";
  for (std::size_t i = 2; i <= lines; ++i) text += traffic_line(i, length) + "\r\n";
  return text;
}

}  // namespace telvix::bench
