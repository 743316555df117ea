// Input commands as a phone, or anyone holding its token, may send them, on displays of every
// size down to none at all. The first byte picks the display and the pointer; the rest is one
// body of POST /input a line, handled in turn as one phone's commands.

#include <asio/io_context.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/input/handle_input.h"
#include "server/input/json_fields.h"
#include "server/input/pointer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/recording_events.h"

namespace vistrelo {
namespace {

const Bounds displays[] = {
    {0, 0, 0, 0},           // no display at all
    {0, 0, 1, 1},           // one pixel
    {0, 0, 0.5, 0.5},       // one pixel at twice the desktop scale
    {0, 0, 1512, 982},
    {-1920, -200, 1920, 1080},  // left of and above the origin
};

bool inside(Point p, const Bounds& b) { return p.x >= b.x && p.x <= b.lastX() && p.y >= b.y && p.y <= b.lastY(); }

/// The recording twin, checking each event as it comes and keeping what is held down.
class CheckedEvents : public test::RecordingEvents {
 public:
  void key(std::uint16_t code, bool down, KeyFlags flags) override {
    if (down) {
      heldKeys.insert(code);
    } else {
      heldKeys.erase(code);
    }
    RecordingEvents::key(code, down, flags);
  }
  void mouse(MouseType type, Point p, int clickState) override {
    FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
    FUZZ_CHECK(clickState >= 1 && clickState <= 3);
    checkDragging(type);
    if (type == MouseType::leftDown || type == MouseType::leftUp) leftHeld = type == MouseType::leftDown;
    if (type == MouseType::rightDown || type == MouseType::rightUp) rightHeld = type == MouseType::rightDown;
    points.push_back(p);
    RecordingEvents::mouse(type, p, clickState);
  }
  // Where the X11 back end moves the pointer: from where it is, held inside the display.
  void moveBy(MouseType type, double dx, double dy) override {
    const Point p = movedWithin(position.value_or(display.centre()), dx, dy, display);
    FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y));
    FUZZ_CHECK(inside(p, display));
    checkDragging(type);
    RecordingEvents::moveBy(type, dx, dy);
  }
  void scroll(int dx, int dy, std::optional<int> phase, std::optional<int> momentum) override {
    FUZZ_CHECK(std::abs(dx) <= 5000 && std::abs(dy) <= 5000);
    FUZZ_CHECK(!phase || std::abs(*phase) <= 100);
    FUZZ_CHECK(!momentum || std::abs(*momentum) <= 100);
    RecordingEvents::scroll(dx, dy, phase, momentum);
  }
  // A move is a drag exactly while the left button is held.
  void checkDragging(MouseType type) const {
    if (type == MouseType::moved || type == MouseType::leftDragged) FUZZ_CHECK((type == MouseType::leftDragged) == leftHeld);
  }

  std::vector<Point> points;
  std::set<std::uint16_t> heldKeys;
  bool leftHeld = false;
  bool rightHeld = false;
};

// Whether every pointer event of the command must land on the display: a position given as
// fractions always maps into it, and a relative move is held inside it.
bool pointsInside(std::string_view body) {
  const auto command = nlohmann::json::parse(body, nullptr, false);
  if (!command.is_object()) return false;
  const auto type = stringField(command, "t");
  return type == "rel" || (numberField(command, "x") && numberField(command, "y"));
}

}  // namespace
}  // namespace vistrelo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vistrelo;
  if (size == 0) return 0;
  static asio::io_context q;
  static Server server{.q = q, .after = [](Clock::duration, Task task) { task(); }};
  CheckedEvents events;
  events.display = displays[data[0] % std::size(displays)];
  if (data[0] & 0x80) events.position = std::nullopt;
  Input input{.events = events, .server = server};
  auto handle = [&](std::string_view body) {
    events.points.clear();
    handleInput(input, body);
    q.poll();
    q.restart();
    // A key goes down and up within its command; only the phone's "down" holds a button.
    FUZZ_CHECK(events.heldKeys.empty());
    if (pointsInside(body)) {
      for (Point p : events.points) FUZZ_CHECK(inside(p, events.display));
    }
  };

  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    handle(rest.substr(0, end));
  }
  handle(rest);
  // The phone lifting both buttons leaves nothing held.
  handle(R"({"t":"up"})");
  handle(R"({"t":"up","b":"right"})");
  FUZZ_CHECK(!events.leftHeld && !events.rightHeld);
  return 0;
}
