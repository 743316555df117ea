#include "server/capture/closed_lid.h"

#include <vector>

#include "base/status.h"
#include "base/status_line.h"

namespace vistrelo {
namespace {

constexpr auto pollEvery = std::chrono::seconds(2);

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  while (!text.empty()) {
    auto start = text.find_first_not_of(separators);
    if (start == std::string_view::npos) break;
    auto stop = text.find_first_of(separators, start);
    pieces.push_back(text.substr(start, stop == std::string_view::npos ? stop : stop - start));
    text = stop == std::string_view::npos ? std::string_view{} : text.substr(stop);
  }
  return pieces;
}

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

bool sleepDisabled(std::string_view listing) {
  for (auto line : split(listing, "\n")) {
    auto pieces = split(line, " \t");
    if (pieces.size() == 2 && pieces[0] == "SleepDisabled" && pieces[1] == "1") return true;
  }
  return false;
}

void startLidPolling(Server& server, Capture& capture) { poll(server, capture); }

}  // namespace vistrelo
