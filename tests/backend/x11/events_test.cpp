#include "server/backend/x11/events.h"

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <asio/post.hpp>
#include <atomic>
#include <future>

#include "server/backend/x11/desktop_scale.h"
#include "server/input/input_queue.h"
#include "tests/support/x_recorder.h"
#include "tests/support/x_resources.h"
#include "tests/support/xvfb.h"

namespace vistrelo {
namespace {

using test::XRecord;
using Lines = std::vector<std::string>;

test::Xvfb& xvfb() {
  static test::Xvfb server("1600x900x24");
  return server;
}

std::string keysymName(unsigned long keysym) {
  const char* name = XKeysymToString(keysym);
  return name ? name : std::to_string(keysym);
}

std::string describe(const XRecord& r) {
  auto at = " " + std::to_string(r.x) + "," + std::to_string(r.y);
  switch (r.type) {
    case KeyPress: return "+" + keysymName(r.detail);
    case KeyRelease: return "-" + keysymName(r.detail);
    case ButtonPress: return "press " + std::to_string(r.detail) + at;
    case ButtonRelease: return "release " + std::to_string(r.detail) + at;
    case MotionNotify: return "motion" + at + (r.state & Button1Mask ? " dragging" : "");
    default: return "?";
  }
}

// Keys held down on the server, as the test's own connection sees them.
int keysDown(Display* display) {
  char keys[32];
  XQueryKeymap(display, keys);
  int down = 0;
  for (char byte : keys) down += __builtin_popcount(static_cast<unsigned char>(byte));
  return down;
}

void setLayout(const std::string& layout) {
  std::string command = "setxkbmap -display " + xvfb().display() + " " + layout;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

class X11EventsTest : public ::testing::Test {
 protected:
  X11EventsTest() : check_(XOpenDisplay(xvfb().display().c_str())) {}

  void SetUp() override {
    ASSERT_TRUE(check_) << "Xvfb did not start";
    ASSERT_TRUE(recorder_.ok());
    start({});
  }

  void TearDown() override {
    onIq([this] { events_.reset(); });
    EXPECT_EQ(keysDown(check_), 0) << "a key was left down";
    XCloseDisplay(check_);
  }

  void start(EventsOptions options) {
    onIq([this] { events_.reset(); });
    events_ = X11Events::open(queue_.iq(), options, xvfb().display().c_str());
    ASSERT_TRUE(events_);
    input_.emplace(Input{.events = *events_, .server = server_, .lockSession = [this] { ++locks_; }});
    route_ = inputRoute(queue_.iq(), *input_);
  }

  void onIq(std::function<void()> task) {
    std::promise<void> done;
    asio::post(queue_.iq(), [&] {
      task();
      done.set_value();
    });
    done.get_future().wait();
  }

  // What the recording client receives for these commands, up to a closing Escape key.
  Lines received(const std::vector<std::string>& bodies) {
    for (const auto& body : bodies) route_(body);
    route_(R"({"t":"key","k":"esc"})");
    auto records = recorder_.waitUntil([](const auto& all) {
      return !all.empty() && all.back().type == KeyRelease && all.back().detail == XK_Escape;
    });
    recorder_.clear();
    Lines lines;
    for (const auto& record : records) lines.push_back(describe(record));
    if (lines.size() >= 2) lines.resize(lines.size() - 2);
    return lines;
  }

  Lines fromCorner(const std::vector<std::string>& bodies) {
    (void)received({R"({"t":"move","x":0,"y":0})"});
    return received(bodies);
  }

  Display* check_;
  test::XRecorder recorder_{xvfb().display()};
  InputQueue queue_;
  asio::io_context q_;
  Server server_{.q = q_};
  std::unique_ptr<X11Events> events_;
  std::optional<Input> input_;
  std::function<void(std::string)> route_;
  std::atomic<int> locks_ = 0;
};

TEST_F(X11EventsTest, EveryCommandReachesTheDesktop) {
  const struct {
    std::vector<std::string> bodies;
    Lines events;
  } cases[] = {
      {{R"({"t":"move","x":0.5,"y":0.5})"}, {"motion 800,450"}},
      {{R"({"t":"rel","dx":10,"dy":5.7})"}, {"motion 10,6"}},
      {{R"({"t":"click","x":0.25,"y":0.5})"}, {"motion 400,450", "press 1 400,450", "release 1 400,450"}},
      {{R"({"t":"click","c":2})"}, {"press 1 0,0", "release 1 0,0", "press 1 0,0", "release 1 0,0"}},
      {{R"({"t":"click","c":3,"b":"right","x":0,"y":1})"},
       {"motion 0,899", "press 3 0,899", "release 3 0,899", "press 3 0,899", "release 3 0,899", "press 3 0,899",
        "release 3 0,899"}},
      {{R"({"t":"down","b":"right"})", R"({"t":"up","b":"right"})"}, {"press 3 0,0", "release 3 0,0"}},
      {{R"({"t":"down","x":0.1,"y":0.1})", R"({"t":"move","x":0.2,"y":0.2})", R"({"t":"rel","dx":5})",
        R"({"t":"up"})", R"({"t":"rel","dx":5})"},
       {"motion 160,90", "press 1 160,90", "motion 320,180 dragging", "motion 325,180 dragging",
        "release 1 325,180", "motion 330,180"}},
      {{R"({"t":"key","k":"c","m":["cmd"]})"}, {"+Control_L", "+c", "-c", "-Control_L"}},
      {{R"({"t":"key","k":"c","m":["cmd","ctrl"]})"}, {"+Control_L", "+c", "-c", "-Control_L"}},
      {{R"({"t":"key","k":"a","m":["shift","alt","ctrl"]})"},
       {"+Control_L", "+Alt_L", "+Shift_L", "+A", "-A", "-Shift_L", "-Alt_L", "-Control_L"}},
      {{R"({"t":"key","k":"left"})", R"({"t":"key","k":"up","m":["fn"]})"}, {"+Left", "-Left", "+Up", "-Up"}},
      {{R"({"t":"key","k":"enter"})", R"({"t":"key","k":"pagedown"})", R"({"t":"key","k":"delete"})",
        R"({"t":"key","k":"backspace"})"},
       {"+Return", "-Return", "+Next", "-Next", "+Delete", "-Delete", "+BackSpace", "-BackSpace"}},
      {{R"({"t":"key","k":"y"})", R"({"t":"key","k":","})"}, {"+z", "-z", "+comma", "-comma"}},
      // The exchanged letters turn the phone's undo (Command+Z) into what many Linux programs take for redo.
      {{R"({"t":"key","k":"z","m":["cmd"]})"}, {"+Control_L", "+y", "-y", "-Control_L"}},
      // Function alone on C or N is a reserved shortcut; on any other key, or beside another
      // modifier, it is as if it were not there.
      {{R"({"t":"key","k":"c","m":["fn"]})", R"({"t":"key","k":"N","m":["fn"]})"}, {}},
      {{R"({"t":"key","k":"a","m":["fn"]})", R"({"t":"key","k":"c","m":["fn","shift"]})"},
       {"+a", "-a", "+Shift_L", "+C", "-C", "-Shift_L"}},
      {{R"({"t":"key","k":"zzz","m":["shift"]})"}, {}},
      {{R"({"t":"edge","e":"right","y":0.1})", R"({"t":"edge","e":"right"})"}, {}},
      {{R"({"t":"edge","e":"top","x":0.5,"y":0.5})", R"({"t":"edge","e":"bottom"})"},
       {"motion 800,0", "motion 800,899"}},
      {{R"({"t":"text","s":"a!\nb"})"},
       {"+a", "-a", "+Shift_L", "+exclam", "-exclam", "-Shift_L", "+Return", "-Return", "+b", "-b"}},
      {{R"({"t":"wake"})", R"({"t":"curtain","on":false})", R"({"t":"jump"})"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(fromCorner(c.bodies), c.events) << c.bodies.front();
}

TEST_F(X11EventsTest, LockShortcutLocksTheSessionInsteadOfPressingKeys) {
  EXPECT_EQ(fromCorner({R"({"t":"lock"})", R"({"t":"key","k":"q","m":["ctrl","cmd"]})"}), Lines{});
  EXPECT_EQ(locks_, 2);
  EXPECT_EQ(received({R"({"t":"key","k":"q","m":["ctrl","cmd","shift"]})"}),
            (Lines{"+Control_L", "+Shift_L", "+Q", "-Q", "-Shift_L", "-Control_L"}));
  EXPECT_EQ(locks_, 2);
}

TEST_F(X11EventsTest, CommandCanMeanSuper) {
  start({.command = CommandKey::super});
  EXPECT_EQ(received({R"({"t":"key","k":"v","m":["cmd","ctrl"]})"}),
            (Lines{"+Control_L", "+Super_L", "+v", "-v", "-Super_L", "-Control_L"}));
}

TEST_F(X11EventsTest, ModifiersAreReleasedWhateverTheKeysDo) {
  onIq([this] {
    events_->key(200, true, 0x160000);  // a code with no key: nothing goes down
    events_->key(200, false, 0x160000);
    events_->key(0, true, 0x60000);
    events_->key(1, true, 0);  // a second key before the first came up
    events_->key(1, false, 0);
    events_->key(0, false, 0x60000);
  });
  EXPECT_EQ(received({}), (Lines{"+Control_L", "+Shift_L", "+A", "-A", "-Shift_L", "-Control_L", "+s", "-s"}));
}

TEST_F(X11EventsTest, ScrollTurnsPixelsIntoWheelClicksCarryingTheRest) {
  EXPECT_EQ(fromCorner({R"({"t":"scroll","dy":30})", R"({"t":"scroll","dy":10})", R"({"t":"scroll","dy":-25})",
                        R"({"t":"scroll","dx":50,"dy":-20})", R"({"t":"scroll","dx":-45})",
                        R"({"t":"scroll","dx":-14})"}),
            (Lines{"press 4 0,0", "release 4 0,0", "press 4 0,0", "release 4 0,0", "press 5 0,0", "release 5 0,0",
                   "press 5 0,0", "release 5 0,0", "press 6 0,0", "release 6 0,0", "press 6 0,0", "release 6 0,0",
                   "press 7 0,0", "release 7 0,0", "press 7 0,0", "release 7 0,0"}));
}

// On a HiDPI desktop (Xft.dpi 192) a point is two pixels, for input as for capture: a relative
// move of 100 points goes 200 pixels.
TEST_F(X11EventsTest, PositionsAreInThePointsCaptureSees) {
  test::setXftDpi(check_, "192");
  start({});
  EXPECT_EQ(readDesktopScale(check_), 2) << "where capture reads it too";
  Bounds bounds;
  onIq([&] { bounds = events_->mainDisplay(); });
  EXPECT_EQ(bounds.width, 800);
  EXPECT_EQ(bounds.height, 450);
  EXPECT_EQ(fromCorner({R"({"t":"move","x":0.5,"y":0.5})", R"({"t":"rel","dx":100,"dy":-50})",
                        R"({"t":"rel","dx":100000})", R"({"t":"move","x":1,"y":1})"}),
            (Lines{"motion 800,450", "motion 1000,350", "motion 1598,350", "motion 1598,898"}));
  test::setXftDpi(check_, "");

}

TEST_F(X11EventsTest, TypesAnyTextOnAnyLayoutAndGivesTheKeymapBack) {
  const struct {
    const char* text;
    std::vector<unsigned long> keysyms;
  } cases[] = {
      {"aZy1", {XK_a, XK_Z, XK_y, XK_1}},
      {"!@,", {XK_exclam, XK_at, XK_comma}},
      {"\u00e9\u00e4\u00df\u00d6", {XK_eacute, XK_adiaeresis, XK_ssharp, XK_Odiaeresis}},
      {"e\u0301", {XK_e, 0x1000301}},
      {"\U0001F600\u4E2D\u20AC", {0x101F600, 0x1004E2D, 0x10020AC}},
      {"a\r\nb\rc\td", {XK_a, XK_Return, XK_b, XK_Return, XK_c, XK_Tab, XK_d}},
  };
  for (const char* layout : {"us", "de"}) {
    setLayout(layout);
    int per = 0, min = 0, max = 0;
    XDisplayKeycodes(check_, &min, &max);
    KeySym* map = XGetKeyboardMapping(check_, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> original(map, map + (max - min + 1) * per);
    XFree(map);
    ASSERT_TRUE(recorder_.waitForKeymap(original)) << layout;
    for (const auto& c : cases) {
      route_(nlohmann::json{{"t", "text"}, {"s", c.text}}.dump());
      std::vector<unsigned long> typed;
      recorder_.waitUntil([&](const auto& records) {
        typed.clear();
        for (const auto& record : test::XRecorder::ofType(records, KeyPress)) {
          if (record.detail != XK_Shift_L) typed.push_back(record.detail);
        }
        return typed.size() >= c.keysyms.size();
      });
      EXPECT_EQ(typed, c.keysyms) << layout << " " << c.text;
      EXPECT_TRUE(recorder_.waitForKeymap(original)) << "keymap given back after " << c.text << " on " << layout;
      recorder_.clear();
    }
  }
  setLayout("us");
}

}  // namespace
}  // namespace vistrelo
