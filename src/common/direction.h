#pragma once

namespace telvix {

// The command line's last character: which packets the call moved.
enum class Direction : char {
  kDown = 'D',  // the received packet (.QWK) was fetched
  kUp = 'U',    // the sent packet (.REP) was sent
  kBoth = 'B',
};

// Which packets a call records, decided once from its Direction: the search
// looks for these, and the last-call record, the history record and the
// mailer log record these and no others.
struct RecordedPackets {
  constexpr RecordedPackets(Direction direction)  // NOLINT(google-explicit-constructor)
      : received(direction != Direction::kUp), sent(direction != Direction::kDown) {}

  bool received;  // the .QWK packet
  bool sent;      // the .REP packet
};

}  // namespace telvix
