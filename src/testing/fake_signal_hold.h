// A SignalHold for the tests: it holds nothing, but notes when the run asks
// to hold and to release, and has release tell the signals the test chose.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/signal_hold.h"

namespace telvix {

class FakeSignalHold : public SignalHold {
 public:
  // `came`: what release tells after a hold. `moment`: where the run is when
  // it holds and releases (a count of file operations, say); none: 0.
  explicit FakeSignalHold(std::vector<std::string> came = {},
                          std::function<std::size_t()> moment = {})
      : came_(std::move(came)), moment_(std::move(moment)) {}

  void hold() override {
    if (!held_at_) held_at_ = now();
    holding_ = true;
  }
  std::vector<std::string> release() override {
    ++releases_;
    released_at_ = now();
    const bool held = holding_;
    holding_ = false;
    return held ? came_ : std::vector<std::string>{};
  }

  // The moment of the first hold; none when the run never held.
  std::optional<std::size_t> held_at() const { return held_at_; }
  std::optional<std::size_t> released_at() const { return released_at_; }
  bool holding() const { return holding_; }
  int releases() const { return releases_; }

 private:
  std::size_t now() const { return moment_ ? moment_() : 0; }

  std::vector<std::string> came_;
  std::function<std::size_t()> moment_;
  std::optional<std::size_t> held_at_;
  std::optional<std::size_t> released_at_;
  bool holding_ = false;
  int releases_ = 0;
};

}  // namespace telvix
