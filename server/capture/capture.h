#pragma once
// The state of capture and streaming, owned by main and touched only on q, with the seams
// through which it reaches the platform.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/capture/screen.h"
#include "server/network/server.h"

namespace vistrelo {

class Capturer;

/// One picture as it goes on the wire: its part head and the JPEG bytes, both shared by every
/// viewer.
struct Part {
  Chunk head;
  Chunk jpeg;
};

/// One viewer of the stream: its connection and whether a part is on its way to it.
struct Client {
  std::shared_ptr<Transport> c;  // the viewer's byte stream
  bool busy = false;
};

/// The stream's viewers and the privacy curtain they watch under.
struct Viewers {
  std::vector<Client> clients;
  bool curtainOn = false;
  /// Locks the screen, when the last viewer leaves under the curtain.
  std::function<void()> lockScreen;
};

/// Whether anyone watches the stream; capture costs nothing while nobody does.
[[nodiscard]] inline bool watched(const Viewers& viewers) { return !viewers.clients.empty(); }

/// How capture reaches the clock, the platform and the process.
struct CaptureSeams {
  std::function<Clock::time_point()> now = Clock::now;
  /// Runs a task on the capture-control thread, after the ones before it, without waiting for it.
  /// Every capturer is made, started, changed, stopped and destroyed there, so its display
  /// connection is always closed on the thread that opened it.
  std::function<void(Task)> control;
  /// A fresh back end for each capturer.
  std::function<std::unique_ptr<Screen>()> makeScreen;
  std::unique_ptr<DisplayControl> displays;
  std::function<bool()> lidClosed;
  /// Ends the process; the stuck watchdog uses it.
  std::function<void(int status)> exit;
};

inline constexpr Clock::time_point distantPast = Clock::time_point::min();

struct Capture {
  CaptureSeams seams;
  std::shared_ptr<Capturer> cap;          // the current capturer
  std::optional<Part> latest;             // the newest picture
  Clock::time_point lastCb = distantPast; // last sign of life of capture
  Clock::time_point lastFrameCb = Clock::now();
  std::optional<Clock::time_point> startedAt;  // the start attempt in flight
  std::uint64_t gen = 0;                  // the newest start attempt
  // The outcome last reported: empty after "Capture running", else the error; none makes the
  // next outcome reported whatever it is.
  std::optional<std::string> lastCapErr;
  std::optional<Clock::time_point> awakeSince;
  bool cursorShown = false;               // set by the input side
  std::unique_ptr<VirtualDisplay> virtualDisplay;
  Viewers viewers;
  bool held = false;                      // new pictures are kept from the viewers
  bool deserted = false;                  // the last viewer left, and nobody came since
  std::uint64_t holdGen = 0;              // lets a pending release tell that it is stale
};

/// Whether more than limit has passed from then to now; safe for the distant past.
[[nodiscard]] inline bool longerThan(Clock::time_point now, Clock::time_point then, Clock::duration limit) {
  return then < now - limit;
}

}  // namespace vistrelo
