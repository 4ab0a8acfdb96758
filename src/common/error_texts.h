// What each error number means, and what to do about it, in plain words: the
// one table for every text that quotes a call's error (the cause a run tells
// and the check's findings). Where the failure's facts tell more than its
// number, the cause is worded from them instead.
#pragma once

#include <cstdint>

namespace telvix {

struct ErrorText {
  std::int16_t number;
  const char* meaning;  // what happened, as a phrase: "the disk is full"
  const char* remedy;   // what to do, when nothing more is known
};

// The entry of `number`; nullptr for a number TELVIX does not know.
const ErrorText* error_text(std::int16_t number);

}  // namespace telvix
