#pragma once
// A recording twin of the event services: logic tests read back every event as one line.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "server/input/events.h"

namespace vistrelo::test {

class RecordingEvents : public Events {
 public:
  void key(std::uint16_t code, bool down, KeyFlags flags) override {
    char line[64];
    std::snprintf(line, sizeof line, "key %u %s 0x%x", code, down ? "down" : "up", flags);
    log.push_back(line);
  }
  void text(std::u16string_view units) override {
    std::string line = "text";
    char unit[8];
    for (char16_t u : units) {
      std::snprintf(unit, sizeof unit, " %04x", static_cast<unsigned>(u));
      line += unit;
    }
    log.push_back(line);
  }
  void mouse(MouseType type, Point p, int clickState) override {
    char line[64];
    std::snprintf(line, sizeof line, "mouse %d %g,%g %d", static_cast<int>(type), p.x, p.y, clickState);
    log.push_back(line);
  }
  void moveBy(MouseType type, double dx, double dy) override {
    char line[64];
    std::snprintf(line, sizeof line, "move by %d %g,%g", static_cast<int>(type), dx, dy);
    log.push_back(line);
  }
  void scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) override {
    auto optional = [](std::optional<int> value) { return value ? std::to_string(*value) : std::string("-"); };
    log.push_back("scroll " + std::to_string(dx) + " " + std::to_string(dy) + " " + optional(phase) + " " +
                  optional(momentum));
  }
  std::optional<Point> pointer() override { return position; }
  Bounds mainDisplay() override { return display; }
  void wake() override { log.push_back("wake"); }
  bool lost() const override { return gone; }

  std::vector<std::string> log;
  std::optional<Point> position = Point{10, 20};
  Bounds display{0, 0, 1512, 982};
  bool gone = false;
};

}  // namespace vistrelo::test
