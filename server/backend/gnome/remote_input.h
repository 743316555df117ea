#pragma once
// The input calls of a remote-desktop session, as GNOME's compositor takes them: the seam between
// the event services and the bus, with a recording twin in tests.

#include <cstdint>
#include <optional>
#include <string>

#include "server/capture/sizing.h"
#include "server/input/events.h"

namespace vistrelo {

/// Evdev button codes, which the compositor takes as they are.
inline constexpr int leftButtonCode = 272, rightButtonCode = 273;

/// Flags of a pixel scroll: the gesture ends with it, it comes from a finger.
inline constexpr std::uint32_t axisFinish = 1, axisFromFinger = 4;
/// The axes of a scroll in wheel clicks.
inline constexpr std::uint32_t verticalAxis = 0, horizontalAxis = 1;

class RemoteInput {
 public:
  virtual ~RemoteInput() = default;
  /// The monitor of the stream: its size in the stream's pixels, and in points.
  [[nodiscard]] virtual Display display() const = 0;
  /// Moves the pointer to x, y pixels of the monitor's stream.
  virtual void motion(double x, double y) = 0;
  /// A pixel's move there and back: activity that wakes the display and leaves the pointer.
  virtual void nudge() = 0;
  virtual void button(int code, bool down) = 0;
  /// A scroll by pixels, positive down and right as the compositor counts.
  virtual void axis(double dx, double dy, std::uint32_t flags) = 0;
  /// A scroll by wheel clicks, positive down and right.
  virtual void axisDiscrete(std::uint32_t axis, int steps) = 0;
  /// A key given by its keysym; the compositor finds the key and level on its layout, and drops
  /// a keysym that is on none of its keys.
  virtual void keysym(std::uint32_t keysym, bool down) = 0;
  /// A key given by its evdev code, which the compositor's current layout makes a keysym.
  virtual void keycode(std::uint32_t code, bool down) = 0;
  /// Makes the session the owner of the clipboard, holding this UTF-8 text for the paste that
  /// follows, once what the person had copied is read for giveBack; false when the compositor
  /// gives the session no clipboard.
  [[nodiscard]] virtual bool offer(std::string text) = 0;
  /// Waits until an application took the text offered, or a while when none does.
  virtual void awaitTaken() = 0;
  /// Puts the clipboard back as it was before the offer: what the person had copied is offered
  /// again, and where they had nothing, or it could not be read, nothing is offered.
  virtual void giveBack() = 0;
  /// Where the pointer is, in the stream's pixels: where our last move put it, or where the
  /// screen cast showed another hand put it since; none before either.
  [[nodiscard]] virtual std::optional<Point> seenPointer() const = 0;
  /// Whether the session ended, so that nothing sent arrives any more.
  [[nodiscard]] virtual bool closed() const = 0;
};

}  // namespace vistrelo
