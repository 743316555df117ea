#pragma once
// A remote-desktop session that writes down each call as text, for the GNOME event services.

#include <string>
#include <vector>

#include "server/backend/gnome/remote_input.h"

namespace vistrelo::test {

class RecordingRemoteInput final : public RemoteInput {
 public:
  Display display() const override { return monitor; }
  void motion(double x, double y) override { note("motion " + number(x) + " " + number(y)); }
  void nudge() override { note("nudge"); }
  void button(int code, bool down) override { note("button " + std::to_string(code) + (down ? " down" : " up")); }
  void axis(double dx, double dy, std::uint32_t flags) override {
    note("axis " + number(dx) + " " + number(dy) + " flags " + std::to_string(flags));
  }
  void axisDiscrete(std::uint32_t axis, int steps) override {
    note("discrete " + std::string(axis == verticalAxis ? "vertical " : "horizontal ") + std::to_string(steps));
  }
  void keysym(std::uint32_t keysym, bool down) override {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", keysym);
    note("keysym " + std::string(hex) + (down ? " down" : " up"));
  }
  void keycode(std::uint32_t code, bool down) override { note("keycode " + std::to_string(code) + (down ? " down" : " up")); }
  bool offer(std::string text) override {
    if (clipboard) note("offer " + text);
    return clipboard;
  }
  void awaitTaken() override { note("await taken"); }
  void giveBack() override { note("give back"); }
  std::optional<Point> seenPointer() const override { return seen; }
  bool closed() const override { return ended; }

  std::vector<std::string> calls;
  Display monitor{.id = 1, .pixels = {0, 0, 1600, 900}, .width = 1600, .height = 900};
  std::optional<Point> seen;
  bool ended = false;
  bool clipboard = true;

 private:
  static std::string number(double value) {
    auto text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  }
  void note(std::string call) { calls.push_back(std::move(call)); }
};

}  // namespace vistrelo::test
