#include "server/input/input_backlog.h"

namespace vistrelo {

bool InputBacklog::take(std::size_t bytes) {
  // Only release runs meanwhile, and it only makes room, so a check that passes stays true.
  if (commands_ + 1 > limits_.commands || bytes_ + bytes > limits_.bytes) return false;
  commands_ += 1;
  bytes_ += bytes;
  return true;
}

void InputBacklog::release(std::size_t bytes) {
  commands_ -= 1;
  bytes_ -= bytes;
}

}  // namespace vistrelo
