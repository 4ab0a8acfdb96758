#include "common/text_store.h"

#include "common/run_error.h"

namespace telvix {

void TextStore::take(std::size_t bytes) {
  if (bytes > capacity_ - used_) raise_error(error::kOutOfStringSpace);
  used_ += bytes;
}

}  // namespace telvix
