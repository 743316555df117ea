#pragma once
// The capture back end as the capturer sees it: the displays, a grab of one of them on its own
// thread with the app's windows left out, and the display configuration closed-lid mode changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "server/capture/sizing.h"

namespace vistrelo {

/// The window class of the app's own windows, which never appear in the stream.
inline constexpr std::string_view appWindowClass = "Vistrelo";

/// What the back end sees of the displays, once the screen could be opened and read at all.
struct Listing {
  std::vector<Display> displays;  // the active ones, in the back end's order
  std::uint32_t mainId = 0;
};

enum class FrameStatus { complete, idle };

/// One callback of a running grab. A complete frame carries the display's pixels as BGRA rows,
/// valid only during the callback; an idle one says nothing changed and carries none.
struct Frame {
  FrameStatus status = FrameStatus::idle;
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  /// The rows that may differ from the frame before; none listed: all of them, as in the first.
  std::span<const Rows> changed;
};

/// One grab of one display; a back end object serves one capturer.
class Screen {
 public:
  using FrameHandler = std::function<void(const Frame&)>;
  using StopHandler = std::function<void(std::string description)>;

  virtual ~Screen() = default;
  /// The displays as they are now, or why the screen cannot be read (what may be empty when the
  /// back end cannot tell).
  [[nodiscard]] virtual Result<Listing> displays() = 0;
  /// Starts grabbing on the thread "vistrelo.cap", at most 30 frames a second; once frames are on
  /// their way, or the error's description. Frames come at the output size when the back end can
  /// scale them itself, and at the display's pixel size otherwise.
  [[nodiscard]] virtual Result<void> start(const Display& display, OutputSize size, bool showsCursor, FrameHandler onFrame,
                                           StopHandler onStop) = 0;
  /// Draws the pointer into the frames or stops doing so.
  virtual void showCursor(bool on) = 0;
  /// Grabs only while someone watches, and at once when watching begins; unwatched, it only
  /// shows signs of life, as idle frames. Watched from the start unless told otherwise before.
  virtual void watch(bool on) = 0;
  /// Rebuilds the set of left-out windows from the windows there are now.
  virtual void refilter() = 0;
  /// Ends the grab; no callback runs once this returns.
  virtual void stop() = 0;
};

/// A display added to the system; it exists exactly as long as this object does.
class VirtualDisplay {
 public:
  virtual ~VirtualDisplay() = default;
};

/// The display configuration, as the watchdog and closed-lid mode see it.
class DisplayControl {
 public:
  virtual ~DisplayControl() = default;
  /// Whether the main display is asleep (powered down).
  [[nodiscard]] virtual bool asleep() = 0;
  /// Active displays that are neither built in nor added by us.
  [[nodiscard]] virtual int otherActiveDisplays() = 0;
  /// The virtual display "Vistrelo", or null when the system refuses it.
  [[nodiscard]] virtual std::unique_ptr<VirtualDisplay> addVirtualDisplay() = 0;
};

}  // namespace vistrelo
