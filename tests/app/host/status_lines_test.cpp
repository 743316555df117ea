// Every status line of the server, as Host reacts to it, read from a scripted child.

#include <gtest/gtest.h>

#include <functional>

#include "tests/app/support/scripted_host.h"

namespace vistrelo::test {
namespace {

struct Case {
  const char* name;
  std::vector<QByteArray> chunks;
  std::function<void(ScriptedHost&)> check;
  QByteArray log;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RuleTable : public ::testing::TestWithParam<Case> {};

TEST_P(RuleTable, EachLineChangesHostAsItsRuleSays) {
  const auto& c = GetParam();
  ScriptedHost scripted(c.chunks);
  ASSERT_TRUE(scripted.start());
  for (std::size_t i = 0; i < c.chunks.size(); ++i) ASSERT_TRUE(scripted.next()) << "chunk " << i;
  c.check(scripted);
  EXPECT_EQ(scripted.recorder->log, c.log);
}

// Host as it is right after a start with nothing read.
void unchanged(ScriptedHost& s) {
  EXPECT_EQ(s.host->address(), "");
  EXPECT_FALSE(s.host->failed());
  EXPECT_FALSE(s.host->pairOpen());
  EXPECT_FALSE(s.host->missScreen());
  EXPECT_FALSE(s.host->missInput());
  EXPECT_FALSE(s.host->curtainOn());
  EXPECT_FALSE(s.host->missCurtain());
  EXPECT_EQ(s.host->status(), QString::fromUtf8("Starting\u2026"));
  EXPECT_TRUE(s.events.isEmpty());
  EXPECT_FALSE(s.host->from());
}

std::function<void(ScriptedHost&)> failedWith(const char* line) {
  return [line](ScriptedHost& s) {
    EXPECT_TRUE(s.host->failed());
    EXPECT_EQ(s.host->status(), line);
  };
}

std::function<void(ScriptedHost&)> fromIs(const char* ip, std::optional<Coordinate> location) {
  return [=](ScriptedHost& s) {
    ASSERT_TRUE(s.host->from());
    EXPECT_EQ(s.host->from()->ip, ip);
    EXPECT_EQ(s.host->from()->loc, location);
  };
}

std::function<void(ScriptedHost&)> curtainShown(bool on) {
  return [on](ScriptedHost& s) {
    EXPECT_EQ(s.host->curtainOn(), on);
    EXPECT_EQ(s.recorder->curtain->calls.last(), on ? "show" : "hide");
  };
}

INSTANTIATE_TEST_SUITE_P(Catalogue, RuleTable, ::testing::Values(
    Case{"NoIdentity", {"Error: no TLS identity\n"}, failedWith("Error: no TLS identity"), "Error: no TLS identity\n"},
    Case{"PortNotUsable", {"Error: port 8080 not usable\n"}, failedWith("Error: port 8080 not usable"),
         "Error: port 8080 not usable\n"},
    Case{"ListenerError", {"Error: listener Connection reset by peer\n"}, failedWith("Error: listener Connection reset by peer"),
         "Error: listener Connection reset by peer\n"},
    Case{"ScreenRecordingMissing", {"NOTE: Screen Recording missing\n"},
         [](ScriptedHost& s) { EXPECT_TRUE(s.host->missScreen()); EXPECT_FALSE(s.host->missInput()); },
         "NOTE: Screen Recording missing\n"},
    Case{"AccessibilityMissing", {"NOTE: Accessibility missing\n"},
         [](ScriptedHost& s) { EXPECT_TRUE(s.host->missInput()); EXPECT_FALSE(s.host->missScreen()); },
         "NOTE: Accessibility missing\n"},
    Case{"CurtainMissing",
         {"NOTE: privacy curtain unavailable\nCause: GNOME's screen cast shows every window\n"},
         [](ScriptedHost& s) { EXPECT_TRUE(s.host->missCurtain()); EXPECT_FALSE(s.host->curtainOn()); },
         "NOTE: privacy curtain unavailable\nCause: GNOME's screen cast shows every window\n"},
    Case{"LoggedOnly",
         {"Input: AX yes, post no\nNOTE: mouse watching unavailable, the pointer stays hidden when the computer is used directly\n"
          "Paired: Phone\nCapture running\nCapture error: no display\nCapture stopped: gone\nCapture stuck - restarting\n"
          "Virtual display on\nVirtual display off\nVirtual display failed\n"
          "Curtain refused: the phone asked for the privacy curtain, which this desktop cannot draw\n"},
         unchanged,
         "Input: AX yes, post no\nNOTE: mouse watching unavailable, the pointer stays hidden when the computer is used directly\n"
         "Paired: Phone\nCapture running\nCapture error: no display\nCapture stopped: gone\nCapture stuck - restarting\n"
         "Virtual display on\nVirtual display off\nVirtual display failed\n"
         "Curtain refused: the phone asked for the privacy curtain, which this desktop cannot draw\n"},
    Case{"FirstAddressOfTheRunWins", {"https://192.168.1.20:8080\nhttps://10.0.0.5:8080\n"},
         [](ScriptedHost& s) { EXPECT_EQ(s.host->address(), "192.168.1.20:8080"); },
         "https://192.168.1.20:8080\nhttps://10.0.0.5:8080\n"},
    Case{"PairOpenAndClosed", {"PAIR-OPEN\n", "PAIR-CLOSED\n"},
         [](ScriptedHost& s) { EXPECT_FALSE(s.host->pairOpen()); }, "PAIR-OPEN\nPAIR-CLOSED\n"},
    Case{"PairOpen", {"PAIR-OPEN\n"}, [](ScriptedHost& s) { EXPECT_TRUE(s.host->pairOpen()); }, "PAIR-OPEN\n"},
    Case{"WholeLinesOnly", {"PAIR-OPEN \nPAIR-END now\nPAIR-CLOSED.\n"}, unchanged, "PAIR-OPEN \nPAIR-END now\nPAIR-CLOSED.\n"},
    Case{"PairFromWithLocation", {"PAIR-FROM 10.0.0.7 48.137 -11.575\n"}, fromIs("10.0.0.7", Coordinate{48.137, -11.575}), "\n"},
    Case{"PairFromWithoutLocation", {"PAIR-FROM 10.0.0.7 - -\n"}, fromIs("10.0.0.7", std::nullopt), "\n"},
    Case{"PairFromWithHalfALocation", {"PAIR-FROM 10.0.0.7 48.137 -\n"}, fromIs("10.0.0.7", std::nullopt), "\n"},
    Case{"PairFromWithThreePiecesKeepsTheLastOrigin", {"PAIR-FROM 10.0.0.7 1.000 2.000\nPAIR-FROM 10.0.0.8 1.000\n"},
         fromIs("10.0.0.7", Coordinate{1, 2}), "\n"},
    Case{"PairShowsCodeAndWholeName", {"PAIR 012345 Anna's iPhone 15\n"},
         [](ScriptedHost& s) { EXPECT_EQ(s.events, QStringList{"pair 012345 Anna's iPhone 15"}); }, "\n"},
    Case{"PairWithoutNameIsIgnored", {"PAIR 012345\n"}, unchanged, "\n"},
    Case{"PairEnd", {"PAIR-END\n"}, [](ScriptedHost& s) { EXPECT_EQ(s.events, QStringList{"end"}); }, "PAIR-END\n"},
    Case{"CurtainOn", {"CURTAIN 1\n"}, curtainShown(true), "CURTAIN 1\n"},
    Case{"CurtainOff", {"CURTAIN 1\n", "CURTAIN 0\n"}, curtainShown(false), "CURTAIN 1\nCURTAIN 0\n"},
    Case{"CurtainAnythingButOneIsOff", {"CURTAIN 1\n", "CURTAIN x\n"}, curtainShown(false), "CURTAIN 1\nCURTAIN x\n"},
    Case{"ALineWithoutItsLineFeedDoesNothingYet", {"Error: port 8080 not usable"}, unchanged, ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(StatusLines, ViewsHearOfTheOpenWindowWithItsTimeAlreadySet) {
  ScriptedHost scripted({"PAIR-OPEN\n"});
  ASSERT_TRUE(scripted.start());
  scripted.recorder->now = scripted.recorder->now.addSecs(61);
  QDateTime seen;
  QObject::connect(&*scripted.host, &Host::pairOpenChanged, [&] { seen = scripted.host->pairOpenAt(); });
  ASSERT_TRUE(scripted.next());
  EXPECT_EQ(seen, scripted.recorder->now);
}

// The prompt reads nothing of Host: the request it is given holds all it shows.
TEST(StatusLines, APairRequestHoldsTheOriginAndTheWindowsOpeningTime) {
  ScriptedHost scripted({"PAIR-OPEN\n", "PAIR-FROM 10.0.0.7 48.137 -11.575\n", "PAIR 012345 Jo\n"});
  ASSERT_TRUE(scripted.start());
  scripted.recorder->now = scripted.recorder->now.addSecs(-30);
  std::optional<PairRequest> request;
  QObject::connect(&*scripted.host, &Host::pairRequested, [&](const PairRequest& asked) { request = asked; });
  for (int line = 0; line < 3; ++line) ASSERT_TRUE(scripted.next());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->name, "Jo");
  EXPECT_EQ(request->pin, "012345");
  EXPECT_EQ(request->ip, "10.0.0.7");
  EXPECT_EQ(request->loc, (Coordinate{48.137, -11.575}));
  EXPECT_EQ(request->openedAt, scripted.recorder->now);
}

TEST(StatusLines, ASecondPairOpenRestartsTheCountdown) {
  ScriptedHost scripted({"PAIR-OPEN\n", "PAIR-OPEN\n"});
  ASSERT_TRUE(scripted.start());
  ASSERT_TRUE(scripted.next());
  const auto first = scripted.host->pairOpenAt();
  scripted.recorder->now = first.addSecs(30);
  ASSERT_TRUE(scripted.next());
  EXPECT_EQ(scripted.host->pairOpenAt(), first.addSecs(30));
}

}  // namespace
}  // namespace vistrelo::test
