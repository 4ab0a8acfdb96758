#include "common/text_store.h"

#include "common/run_error.h"

namespace telvix {

void TextStore::take(std::size_t bytes) {
  if (bytes > capacity_ - used_) {
    raise_error(value_failure(error::kOutOfStringSpace, ValueField::kTextSpace,
                              static_cast<double>(used_) + static_cast<double>(bytes),
                              static_cast<double>(capacity_)));
  }
  used_ += bytes;
}

}  // namespace telvix
