#pragma once
// One capture stream of the main display: it picks and sizes the display, and turns every
// complete frame into a JPEG for the viewers.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "server/capture/capture.h"
#include "server/capture/jpeg_encoder.h"
#include "server/capture/screen.h"

namespace vistrelo {

/// The stream's settings: output size in pixels and whether the pointer is drawn.
struct StreamConfig {
  int width = 0;
  int height = 0;
  bool showsCursor = false;
  bool watched = true;  // whether anyone watches the stream
};

class Capturer {
 public:
  Capturer(Server& server, Capture& capture, std::unique_ptr<Screen> screen);
  ~Capturer();
  Capturer(const Capturer&) = delete;
  Capturer& operator=(const Capturer&) = delete;

  /// Chooses the display, sizes the output and starts the grab, or says why not. Blocks: runs
  /// off q.
  [[nodiscard]] Result<void> begin(bool cursor);
  /// Shows or hides the pointer in the picture; a repeated value changes nothing.
  void showCursor(bool on);
  /// Whether anyone watches: nobody watching costs no grab and no encode. May come before begin;
  /// a repeated value changes nothing.
  void watch(bool on);
  /// Leaves out the app's windows as they are now.
  void refilter();
  /// Ends the grab, if it runs.
  void stop();
  [[nodiscard]] bool streaming() const;
  /// Whether the back end said that the grab ended, maybe before begin returned.
  [[nodiscard]] bool ended() const { return ended_; }
  [[nodiscard]] StreamConfig config() const;

 private:
  void onFrame(const Frame& frame);
  void onStopped(const std::string& description);

  Server& server_;
  Capture& capture_;
  std::unique_ptr<Screen> screen_;
  JpegEncoder encoder_;  // used on the capture thread only
  mutable std::mutex mutex_;  // begin, showCursor and refilter may overlap
  std::optional<Display> display_;
  StreamConfig cfg_;
  OutputSize size_;  // written before the grab starts, read by it
  bool streaming_ = false;
  std::atomic<bool> ended_ = false;
};

/// A capturer on a fresh back end, destroyed on the capture-control thread whichever thread lets
/// go of it last. Runs on the capture-control thread.
[[nodiscard]] std::shared_ptr<Capturer> makeCapturer(Server& server, Capture& capture);

/// Records whether the pointer is shown and tells the current capturer, off q. Runs on q.
void showCursor(Capture& capture, bool on);

/// Tells the current capturer whether the stream has viewers now, off q. Runs on q.
void watch(Capture& capture);

/// Has the current capturer, if any, leave out the app's windows as they are now, off q. Runs on q.
void refilter(Capture& capture);

}  // namespace vistrelo
