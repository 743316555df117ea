#include "server/input/handle_input.h"

#include <asio/post.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "server/input/json_fields.h"
#include "server/input/key_table.h"
#include "server/input/keyboard.h"
#include "server/input/shortcuts.h"

namespace vistrelo {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t maxTyped = 2000;
constexpr double maxScroll = 5000;
constexpr double maxPhase = 100;
constexpr auto wakeInterval = 2s;

struct Command {
  Input& input;
  const nlohmann::json& fields;
  Bounds bounds;
  bool right;
  std::optional<Point> p;  // the target point, once a command asks for it
};

// The target point: "x" and "y" mapped into the bounds, or else where the pointer is. Only the
// commands that need it ask, since reading the pointer is a round trip to the display.
Point target(Command& command) {
  if (command.p) return *command.p;
  const auto& b = command.bounds;
  auto x = numberField(command.fields, "x");
  auto y = numberField(command.fields, "y");
  command.p = x && y ? mapPoint(*x, *y, b)
                     : command.input.events.pointer().value_or(b.centre());
  return *command.p;
}

int clampedInt(std::optional<double> value, double limit) {
  return static_cast<int>(std::clamp(value.value_or(0), -limit, limit));
}

std::optional<int> phase(const Command& command, std::string_view key) {
  auto value = numberField(command.fields, key);
  if (!value) return std::nullopt;
  return clampedInt(value, maxPhase);
}

MouseType pointing(const Command& command) {
  return command.input.leftDown ? MouseType::leftDragged : MouseType::moved;
}

void move(Command& command) { command.input.events.mouse(pointing(command), target(command), 1); }

// From the given point when there is one, else from wherever the pointer is, which only the
// event services know.
void rel(Command& command) {
  auto dx = numberField(command.fields, "dx").value_or(0);
  auto dy = numberField(command.fields, "dy").value_or(0);
  if (numberField(command.fields, "x") && numberField(command.fields, "y")) {
    command.input.events.mouse(pointing(command), movedWithin(target(command), dx, dy, command.bounds), 1);
    return;
  }
  command.input.events.moveBy(pointing(command), dx, dy);
}

void down(Command& command) {
  if (!command.right) command.input.leftDown = true;
  command.input.events.mouse(command.right ? MouseType::rightDown : MouseType::leftDown, target(command), 1);
}

void up(Command& command) {
  if (!command.right) command.input.leftDown = false;
  command.input.events.mouse(command.right ? MouseType::rightUp : MouseType::leftUp, target(command), 1);
}

// A right click leaves a held left button held, and its drag going on.
void click(Command& command) {
  if (!command.right) command.input.leftDown = false;
  auto count = numberField(command.fields, "c");
  int n = 1;
  if (count && *count == std::trunc(*count) && *count >= 2) n = *count >= 3 ? 3 : 2;
  auto& events = command.input.events;
  auto p = target(command);
  events.mouse(command.right ? MouseType::rightDown : MouseType::leftDown, p, n);
  events.mouse(command.right ? MouseType::rightUp : MouseType::leftUp, p, n);
}

void scroll(Command& command) {
  command.input.events.scroll(clampedInt(numberField(command.fields, "dx"), maxScroll),
                              clampedInt(numberField(command.fields, "dy"), maxScroll),
                              phase(command, "ph"), phase(command, "mp"));
}

void text(Command& command) {
  if (auto s = stringField(command.fields, "s")) typeText(command.input.events, *s, maxTyped);
}

// A system shortcut is a desktop action, not keys to press. Linux desktops share no shortcut
// for the panels the phone opens this way; only locking has one.
void pressKeyOrShortcut(Input& input, std::uint16_t code, KeyFlags flags) {
  if (auto shortcut = systemShortcut(code, flags)) {
    if (*shortcut == Shortcut::lockScreen) lockScreen(input);
    return;
  }
  pressKey(input.events, code, flags);
}

void keyPress(Command& command) {
  auto name = stringField(command.fields, "k");
  auto code = name ? keyCode(*name) : std::nullopt;
  if (!code) return;
  pressKeyOrShortcut(command.input, *code, modFlags(stringsField(command.fields, "m").value_or(std::vector<std::string>{})));
}

// A swipe from the right edge asks for the desktop's control panel near the top and its
// notification panel below, sent as the shortcuts the phone uses for them.
void edge(Command& command) {
  auto side = stringField(command.fields, "e");
  if (!side) return;
  auto& events = command.input.events;
  if (*side == "top") {
    events.mouse(MouseType::moved, {target(command).x, command.bounds.y}, 1);
  } else if (*side == "bottom") {
    events.mouse(MouseType::moved, {target(command).x, command.bounds.lastY()}, 1);
  } else if (*side == "right") {
    auto y = numberField(command.fields, "y");
    pressKeyOrShortcut(command.input, y && *y < 0.15 ? key::c : key::n, flag::function);
  }
}

void lock(Command& command) { lockScreen(command.input); }

void curtain(Command& command) {
  bool on = boolField(command.fields, "on").value_or(false);
  auto& input = command.input;
  asio::post(input.server.q, [&input, on] {
    if (input.curtain) input.curtain(on);
  });
}

void wake(Command& command) {
  auto& input = command.input;
  auto now = input.now();
  if (input.lastWake && now - *input.lastWake < wakeInterval) return;
  input.lastWake = now;
  input.events.wake();
}

const std::map<std::string, void (*)(Command&), std::less<>>& commands() {
  static const std::map<std::string, void (*)(Command&), std::less<>> table{
      {"move", move},   {"rel", rel},       {"down", down},       {"up", up},
      {"click", click}, {"scroll", scroll}, {"text", text},       {"key", keyPress},
      {"edge", edge},   {"lock", lock},     {"curtain", curtain}, {"wake", wake},
  };
  return table;
}

}  // namespace

void lockScreen(Input& input) {
  if (input.lockSession) input.lockSession();
}

bool asksForCurtain(std::string_view body) {
  auto fields = nlohmann::json::parse(body, nullptr, false);
  if (fields.is_discarded() || !fields.is_object()) return false;
  return stringField(fields, "t") == "curtain" && boolField(fields, "on").value_or(false);
}

void handleInput(Input& input, std::string_view body) {
  auto fields = nlohmann::json::parse(body, nullptr, false);
  if (fields.is_discarded() || !fields.is_object()) return;
  auto type = stringField(fields, "t");
  if (!type) return;

  if (auto show = cursorWanted(fields)) {
    asio::post(input.server.q, [&input, show = *show] { setCursor(input.cursor, show); });
  }
  Command command{input, fields, input.events.mainDisplay(), stringField(fields, "b") == "right"};
  auto found = commands().find(*type);
  if (found != commands().end()) found->second(command);
}

}  // namespace vistrelo
