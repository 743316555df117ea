#pragma once
// The event services remote input needs: synthetic pointer, scroll and key events, the pointer
// position and the main display. One implementation per platform, and a recording twin in tests.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vistrelo {

/// A position in global display points, origin at the main display's top-left corner.
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

/// A rectangle in global display points.
struct Bounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  [[nodiscard]] double maxX() const { return x + width; }
  [[nodiscard]] double maxY() const { return y + height; }
  [[nodiscard]] Point centre() const { return {x + width / 2, y + height / 2}; }
  /// The last point inside, one below the far edge; the origin when the rectangle is narrower
  /// than a point, as an empty display (none connected) or a one-pixel one at a HiDPI scale is.
  [[nodiscard]] double lastX() const { return std::max(x, maxX() - 1); }
  [[nodiscard]] double lastY() const { return std::max(y, maxY() - 1); }
  /// The point inside nearest to p.
  [[nodiscard]] Point nearest(Point p) const {
    return {std::clamp(p.x, x, lastX()), std::clamp(p.y, y, lastY())};
  }
};

/// Pointer event types, numbered as the phone's protocol numbers them.
enum class MouseType { leftDown = 1, leftUp = 2, rightDown = 3, rightUp = 4, moved = 5, leftDragged = 6 };

/// Modifier and marker bits of a key event, with the values the phone's protocol gives them (see
/// key_table.h); each back end maps them to its own modifiers.
using KeyFlags = std::uint32_t;

/// Which modifier the phone's Command flag presses.
enum class CommandKey { control, super };

/// What the event services are told at start.
struct EventsOptions {
  CommandKey command = CommandKey::control;
};

/// Where synthetic input goes. Every call is made on the input thread.
class Events {
 public:
  virtual ~Events() = default;
  /// One key (one of the phone's key codes, see key_table.h) going down or up with these flags.
  virtual void key(std::uint16_t code, bool down, KeyFlags flags) = 0;
  /// Presses and releases one character, given as its UTF-16 code units, on any layout.
  virtual void text(std::u16string_view units) = 0;
  /// One pointer event at p; a press or release with click state n is the n-th click in a row.
  virtual void mouse(MouseType type, Point p, int clickState) = 0;
  /// Moves (type moved) or drags (leftDragged) the pointer by dx, dy points from where it is,
  /// kept on the main display. A relative move of its own, since some platforms never tell a
  /// client where the pointer is.
  virtual void moveBy(MouseType type, double dx, double dy) = 0;
  /// One scroll by these pixel distances (positive: up and left); phases pass through untouched.
  virtual void scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) = 0;
  /// The pointer position, or none when it cannot be read.
  [[nodiscard]] virtual std::optional<Point> pointer() = 0;
  /// The main display's rectangle.
  [[nodiscard]] virtual Bounds mainDisplay() = 0;
  /// Wakes the display as user activity would.
  virtual void wake() = 0;
  /// Whether the display went away under these services, so that nothing sent arrives any more.
  [[nodiscard]] virtual bool lost() const { return false; }
};

/// Notices the computer's own pointing devices being used, apart from the server's own events.
class PointerWatcher {
 public:
  virtual ~PointerWatcher() = default;
  /// Starts calling onLocalUse, from a thread of its own, for each such use. False when it cannot
  /// watch now; it keeps trying all the same.
  [[nodiscard]] virtual bool start(std::function<void()> onLocalUse) = 0;
};

}  // namespace vistrelo
