#pragma once

namespace telvix {

// The command line's last character: which packets the call recorded.
enum class Direction : char {
  kDown = 'D',  // the received packet (.QWK) was fetched
  kUp = 'U',    // the sent packet (.REP) was sent
  kBoth = 'B',
};

inline bool records_received(Direction d) { return d != Direction::kUp; }
inline bool records_sent(Direction d) { return d != Direction::kDown; }

}  // namespace telvix
