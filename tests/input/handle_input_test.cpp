#include "server/input/handle_input.h"

#include <gtest/gtest.h>

#include "tests/support/recording_events.h"

namespace vistrelo {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

class HandleInput : public ::testing::Test {
 protected:
  HandleInput() {
    input.now = [this] { return now; };
    input.cursor.showCursor = [this](bool show) { shown.push_back(show); };
    input.curtain = [this](bool on) { curtains.push_back(on); };
    input.lockSession = [this] { ++locks; };
  }

  // One command as the router hands it over, then whatever it queued on q.
  Log run(std::string_view body) {
    events.log.clear();
    handleInput(input, body);
    q.poll();
    q.restart();
    return events.log;
  }

  asio::io_context q;
  Server server{.q = q};
  test::RecordingEvents events;
  Input input{.events = events, .server = server};
  Clock::time_point now{};
  std::vector<bool> shown;
  std::vector<bool> curtains;  // switched on q
  int locks = 0;
};

TEST_F(HandleInput, EveryCommandOfTheTable) {
  // The pointer is at (10, 20) on a 1512 x 982 main display.
  const struct {
    const char* body;
    Log events;
  } cases[] = {
      {R"({"t":"move","x":0.5,"y":0.5})", {"mouse 5 756,491 1"}},
      {R"({"t":"move","x":0.5})", {"mouse 5 10,20 1"}},
      {R"({"t":"move","x":"0.5","y":0.5})", {"mouse 5 10,20 1"}},
      {R"({"t":"move","x":2,"y":true})", {"mouse 5 1511,981 1"}},
      {R"({"t":"rel","dx":-100000})", {"move by 5 -100000,0"}},
      {R"({"t":"rel","dx":5,"dy":1e300})", {"move by 5 5,1e+300"}},
      {R"({"t":"rel","dy":true})", {"move by 5 0,1"}},
      {R"({"t":"rel","dx":"5"})", {"move by 5 0,0"}},
      {R"({"t":"rel","dx":-100000,"x":0.5,"y":0.5})", {"mouse 5 0,491 1"}},
      {R"({"t":"rel","dx":5,"dy":1e300,"x":0.5,"y":0.5})", {"mouse 5 761,981 1"}},
      {R"({"t":"rel","dx":5,"x":0.5})", {"move by 5 5,0"}},
      {R"({"t":"down","b":"right"})", {"mouse 3 10,20 1"}},
      {R"({"t":"up","b":"right","x":0,"y":0})", {"mouse 4 0,0 1"}},
      {R"({"t":"down","b":"middle"})", {"mouse 1 10,20 1"}},
      {R"({"t":"up","b":1})", {"mouse 2 10,20 1"}},
      {R"({"t":"click","x":0.5,"y":0.5})", {"mouse 1 756,491 1", "mouse 2 756,491 1"}},
      {R"({"t":"click","c":7})", {"mouse 1 10,20 3", "mouse 2 10,20 3"}},
      {R"({"t":"click","c":2.5})", {"mouse 1 10,20 1", "mouse 2 10,20 1"}},
      {R"({"t":"click","c":2.0,"b":"right"})", {"mouse 3 10,20 2", "mouse 4 10,20 2"}},
      {R"({"t":"click","c":"3"})", {"mouse 1 10,20 1", "mouse 2 10,20 1"}},
      {R"({"t":"click","c":-4})", {"mouse 1 10,20 1", "mouse 2 10,20 1"}},
      {R"({"t":"scroll","dy":9000,"ph":128})", {"scroll 0 5000 100 -"}},
      {R"({"t":"scroll"})", {"scroll 0 0 - -"}},
      {R"({"t":"scroll","dx":-7.9,"mp":-300,"ph":"1"})", {"scroll -7 0 - -100"}},
      {R"({"t":"scroll","dx":true,"dy":"5","ph":0})", {"scroll 1 0 0 -"}},
      {R"({"t":"text","s":"a\r\nb"})", {"text 0061", "key 36 down 0x0", "key 36 up 0x0", "text 0062"}},
      {R"({"t":"text","s":"\n\n"})", {"key 36 down 0x0", "key 36 up 0x0", "key 36 down 0x0", "key 36 up 0x0"}},
      {R"({"t":"text","s":"\r"})", {"text 000d"}},
      {R"({"t":"text","s":"e\u0301\ud83d\ude00\u4e2d"})", {"text 0065 0301", "text d83d de00", "text 4e2d"}},
      {R"({"t":"text"})", {}},
      {R"({"t":"text","s":7})", {}},
      {R"({"t":"key","k":"c","m":["cmd"]})", {"key 8 down 0x100000", "key 8 up 0x100000"}},
      {R"({"t":"key","k":"left"})", {"key 123 down 0xa00000", "key 123 up 0xa00000"}},
      {R"({"t":"key","k":"Y","m":["shift","Alt"]})", {"key 6 down 0x20000", "key 6 up 0x20000"}},
      {R"({"t":"key","k":"a","m":"cmd"})", {"key 0 down 0x0", "key 0 up 0x0"}},
      {R"({"t":"key","k":"a","m":["cmd",5]})", {"key 0 down 0x0", "key 0 up 0x0"}},
      {R"({"t":"key","k":"zzz"})", {}},
      {R"({"t":"key"})", {}},
      {R"({"t":"edge","e":"right","y":0.1})", {}},  // shortcuts of panels no Linux desktop shares
      {R"({"t":"edge","e":"right"})", {}},
      {R"({"t":"edge","e":"right","y":0.15})", {}},
      {R"({"t":"edge","e":"top","x":0.5,"y":0.5})", {"mouse 5 756,0 1"}},
      {R"({"t":"edge","e":"bottom"})", {"mouse 5 10,981 1"}},
      {R"({"t":"edge","e":"left"})", {}},
      {R"({"t":"edge"})", {}},
      {R"({"t":"lock"})", {}},  // locks the session instead, as below
      {R"({"t":"wake"})", {"wake"}},
      {R"({"t":"jump","x":0.5,"y":0.5})", {}},
      {R"({"t":"Move","x":0.5,"y":0.5})", {}},
      {R"({"t":5})", {}},
      {R"({"x":0.5})", {}},
      {R"(["move"])", {}},
      {R"("move")", {}},
      {R"({"t":"move")", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    input.lastWake.reset();
    EXPECT_EQ(run(c.body), c.events) << c.body;
  }
  EXPECT_FALSE(input.leftDown) << "only a left down sets it";
}

// Only the exact shortcuts stand for desktop actions; with any other modifier they are keys.
TEST_F(HandleInput, SystemShortcutsAreDesktopActionsNotKeys) {
  const struct {
    const char* body;
    Log events;
    int locks;
  } cases[] = {
      {R"({"t":"lock"})", {}, 1},
      {R"({"t":"key","k":"q","m":["ctrl","cmd"]})", {}, 1},
      {R"({"t":"key","k":"q","m":["ctrl","cmd","shift"]})", {"key 12 down 0x160000", "key 12 up 0x160000"}, 0},
      {R"({"t":"key","k":"q","m":["cmd"]})", {"key 12 down 0x100000", "key 12 up 0x100000"}, 0},
      {R"({"t":"key","k":"c","m":["fn"]})", {}, 0},
      {R"({"t":"key","k":"n","m":["fn"]})", {}, 0},
      {R"({"t":"key","k":"c","m":["cmd"]})", {"key 8 down 0x100000", "key 8 up 0x100000"}, 0},
  };
  for (const auto& c : cases) {
    locks = 0;
    EXPECT_EQ(run(c.body), c.events) << c.body;
    EXPECT_EQ(locks, c.locks) << c.body;
  }
}

// With no display (a laptop with its only screen off) or a one-pixel one, every command still
// lands on the display's origin, the one point there is, or where the pointer is.
TEST_F(HandleInput, EveryCommandOnAnEmptyOrOnePixelDisplay) {
  const Log onOrigin = {"mouse 5 0,0 1"};
  const struct {
    const char* body;
    Log events;
  } cases[] = {
      {R"({"t":"rel","x":0.5,"y":0.5,"dx":5})", onOrigin},
      {R"({"t":"rel","x":0,"y":1,"dx":-100000,"dy":1e300})", onOrigin},
      {R"({"t":"rel","dx":5})", {"move by 5 5,0"}},  // held inside by the event services
      {R"({"t":"move","x":0.5,"y":1})", onOrigin},
      {R"({"t":"move"})", {"mouse 5 10,20 1"}},
      {R"({"t":"down","x":1,"y":1})", {"mouse 1 0,0 1"}},
      {R"({"t":"up","x":1,"y":1})", {"mouse 2 0,0 1"}},
      {R"({"t":"click","c":2,"x":0.5,"y":0.5})", {"mouse 1 0,0 2", "mouse 2 0,0 2"}},
      {R"({"t":"edge","e":"bottom","x":1,"y":1})", onOrigin},
      {R"({"t":"edge","e":"bottom"})", {"mouse 5 10,0 1"}},
      {R"({"t":"edge","e":"top"})", {"mouse 5 10,0 1"}},
      {R"({"t":"edge","e":"right","y":0.1})", {}},
      {R"({"t":"scroll","dy":3})", {"scroll 0 3 - -"}},
      {R"({"t":"text","s":"a"})", {"text 0061"}},
      {R"({"t":"key","k":"a"})", {"key 0 down 0x0", "key 0 up 0x0"}},
      {R"({"t":"lock"})", {}},  // locks the session instead, as below
      {R"({"t":"wake"})", {"wake"}},
  };
  for (Bounds display : {Bounds{0, 0, 0, 0}, Bounds{0, 0, 1, 1}, Bounds{0, 0, 0.5, 0.5}}) {
    events.display = display;
    for (const auto& c : cases) {
      input.lastWake.reset();
      EXPECT_EQ(run(c.body), c.events) << c.body << " on a display " << display.width << " wide";
    }
  }
  events.position.reset();
  events.display = {};
  EXPECT_EQ(run(R"({"t":"click"})"), (Log{"mouse 1 0,0 1", "mouse 2 0,0 1"}));
}

TEST_F(HandleInput, UnreadablePointerMeansTheMiddleOfTheDisplay) {
  events.position.reset();
  EXPECT_EQ(run(R"({"t":"click"})"), (Log{"mouse 1 756,491 1", "mouse 2 756,491 1"}));
}

TEST_F(HandleInput, LeftDownTurnsMovesIntoDragsUntilALeftUpOrClick) {
  const struct {
    const char* body;
    Log events;
  } steps[] = {
      {R"({"t":"down","x":0,"y":0})", {"mouse 1 0,0 1"}},
      {R"({"t":"move","x":0.5,"y":0.5})", {"mouse 6 756,491 1"}},
      {R"({"t":"rel","dx":3})", {"move by 6 3,0"}},
      {R"({"t":"down","b":"right"})", {"mouse 3 10,20 1"}},
      {R"({"t":"up","b":"right"})", {"mouse 4 10,20 1"}},
      {R"({"t":"move","x":0,"y":0})", {"mouse 6 0,0 1"}},
      {R"({"t":"up"})", {"mouse 2 10,20 1"}},
      {R"({"t":"move","x":0,"y":0})", {"mouse 5 0,0 1"}},
      {R"({"t":"down"})", {"mouse 1 10,20 1"}},
      {R"({"t":"click","b":"right"})", {"mouse 3 10,20 1", "mouse 4 10,20 1"}},
      {R"({"t":"rel"})", {"move by 6 0,0"}},  // a right click leaves the left button held
      {R"({"t":"click"})", {"mouse 1 10,20 1", "mouse 2 10,20 1"}},
      {R"({"t":"rel"})", {"move by 5 0,0"}},
  };
  for (const auto& step : steps) EXPECT_EQ(run(step.body), step.events) << step.body;
}

TEST_F(HandleInput, TypesAtMostTwoThousandCharacters) {
  const struct {
    std::string character;
    std::size_t repeat;
    std::size_t events;
  } cases[] = {{"a", 1999, 1999}, {"a", 2000, 2000}, {"a", 2001, 2000}, {"e\u0301", 2500, 2000}, {"\r\n", 2001, 4000}};
  for (const auto& c : cases) {
    std::string s;
    for (std::size_t i = 0; i < c.repeat; ++i) s += c.character;
    EXPECT_EQ(run(nlohmann::json{{"t", "text"}, {"s", s}}.dump()).size(), c.events) << c.character << " x " << c.repeat;
  }
}

TEST_F(HandleInput, WakesAtMostOnceInTwoSeconds) {
  const struct {
    Clock::duration at;
    bool wakes;
  } steps[] = {{0s, true}, {1s, false}, {1999ms, false}, {2s, true}, {3s, false}, {10s, true}};
  for (const auto& step : steps) {
    now = Clock::time_point{} + step.at;
    EXPECT_EQ(run(R"({"t":"wake"})").size(), step.wakes ? 1u : 0u) << step.at.count();
  }
}

TEST_F(HandleInput, CurtainIsSwitchedOnQOnlyByATrueOn) {
  const struct {
    const char* body;
    bool on;
  } cases[] = {
      {R"({"t":"curtain","on":true})", true},
      {R"({"t":"curtain"})", false},
      {R"({"t":"curtain","on":1})", false},
  };
  for (const auto& c : cases) {
    curtains.clear();
    EXPECT_TRUE(run(c.body).empty());
    EXPECT_EQ(curtains, std::vector<bool>{c.on}) << c.body;
    EXPECT_EQ(asksForCurtain(c.body), c.on) << c.body;
  }
}

// What a desktop without a curtain refuses before the command is queued: the curtain going up,
// and nothing else that spells the word.
TEST(AsksForCurtain, OnlyACurtainCommandWithATrueOn) {
  for (const char* body : {R"({"t":"text","s":"curtain","on":true})", R"({"t":"curtain","on":true)",
                           R"(["curtain",true])", R"({"t":"Curtain","on":true})", R"({"t":"curtain","on":false})", ""}) {
    EXPECT_FALSE(asksForCurtain(body)) << body;
  }
  for (const char* body : {R"( {"on":true, "t":"curtain", "x":0.5} )", R"({"t":"\u0063urtain","on":true})",
                           R"({"\u0074":"curtain","on":true})"}) {
    EXPECT_TRUE(asksForCurtain(body)) << body;
  }
}

TEST_F(HandleInput, PointerShowsForRelativeDrivingAndHidesForPositions) {
  const struct {
    const char* body;
    bool shownAfter;
  } steps[] = {
      {R"({"t":"click","x":0.5,"y":0.5})", false}, {R"({"t":"rel","dx":1})", true},
      {R"({"t":"rel","dx":1})", true},             {R"({"t":"scroll","dy":3})", true},
      {R"({"t":"click"})", true},                  {R"({"t":"move","x":0.1,"y":0.1})", false},
      {R"({"t":"rel"})", true},                    {R"({"t":"edge","e":"left"})", false},
  };
  for (const auto& step : steps) {
    (void)run(step.body);
    EXPECT_EQ(input.cursor.shown, step.shownAfter) << step.body;
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace vistrelo
