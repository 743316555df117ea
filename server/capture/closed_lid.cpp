#include "server/capture/closed_lid.h"

#include "base/status.h"
#include "base/status_line.h"

namespace vistrelo {
namespace {

constexpr auto pollEvery = std::chrono::seconds(2);

void poll(Server& server, Capture& capture) {
  auto others = capture.seams.displays->otherActiveDisplays();
  auto closed = capture.seams.lidClosed();
  if (capture.virtualDisplay) {
    if (!closed) {
      capture.virtualDisplay.reset();
      capture.lastCb = distantPast;
      say(lines::virtualDisplayOff());
    }
  } else if (wantVirtualDisplay(closed, others)) {
    capture.virtualDisplay = capture.seams.displays->addVirtualDisplay();
    if (capture.virtualDisplay) {
      capture.lastCb = distantPast;
      say(lines::virtualDisplayOn());
    } else {
      say(lines::virtualDisplayFailed());
    }
  }
  server.after(pollEvery, [&server, &capture] { poll(server, capture); });
}

}  // namespace

bool wantVirtualDisplay(bool lidClosed, int otherActiveDisplays) { return lidClosed && otherActiveDisplays == 0; }

bool isBuiltIn(std::string_view outputName) {
  for (std::string_view panel : {"eDP", "LVDS", "DSI"})
    if (outputName.starts_with(panel)) return true;
  return false;
}

void startLidPolling(Server& server, Capture& capture) { poll(server, capture); }

}  // namespace vistrelo
