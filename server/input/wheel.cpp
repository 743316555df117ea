#include "server/input/wheel.h"

namespace vistrelo {

int Wheel::clicks(int pixels) {
  carry += pixels;
  int whole = carry / pixelsPerClick;
  carry -= whole * pixelsPerClick;
  return whole;
}

}  // namespace vistrelo
