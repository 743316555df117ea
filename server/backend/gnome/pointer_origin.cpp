#include "server/backend/gnome/pointer_origin.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace vistrelo {
namespace {

// The compositor rounds our fractional pixels to whole ones.
bool near(Point a, Point b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

}  // namespace

void PointerOrigin::sent(Point at) { sent_[sentCount_++ % sent_.size()] = at; }

bool PointerOrigin::movedLocally(Point seen) {
  auto before = std::exchange(seen_, seen);
  if (!before || *before == seen) return false;
  auto recent = std::span(sent_).first(std::min(sentCount_, sent_.size()));
  return std::ranges::none_of(recent, [seen](Point at) { return near(at, seen); });
}

}  // namespace vistrelo
