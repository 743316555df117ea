#include "base/status_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/permissions.h"

namespace vistrelo {
namespace {

using Kind = StatusLine::Kind;

TEST(StatusLine, ReaderRulesInTheirOrder) {
  struct Case {
    std::string line;
    StatusLine expected;
  } cases[] = {
      {"https://192.168.1.20:8080", {.kind = Kind::Address, .address = "192.168.1.20:8080"}},
      {"https://", {.kind = Kind::Address}},
      {"PAIR-FROM 10.0.0.2 48.200 16.370",
       {.kind = Kind::PairFrom, .ip = "10.0.0.2", .location = Coordinate{48.2, 16.37}}},
      {"PAIR-FROM 10.0.0.2 - -", {.kind = Kind::PairFrom, .ip = "10.0.0.2"}},
      {"PAIR-FROM 10.0.0.2 48.200 -", {.kind = Kind::PairFrom, .ip = "10.0.0.2"}},
      {"PAIR-FROM 10.0.0.2  -1.5   +2 ", {.kind = Kind::PairFrom, .ip = "10.0.0.2", .location = Coordinate{-1.5, 2}}},
      {"PAIR-FROM 10.0.0.2 inf 0", {.kind = Kind::PairFrom, .ip = "10.0.0.2"}},
      {"PAIR-FROM 10.0.0.2 1e2 +-3", {.kind = Kind::PairFrom, .ip = "10.0.0.2"}},
      {"PAIR-FROM 10.0.0.2 48.200", {}},
      {"PAIR-FROM 10.0.0.2 1 2 3", {}},
      {"PAIR 012345 Anna's iPhone 15", {.kind = Kind::Pair, .pin = "012345", .name = "Anna's iPhone 15"}},
      {"PAIR  012345 Anna", {.kind = Kind::Pair, .pin = "012345", .name = "Anna"}},
      {"PAIR 012345  Anna", {.kind = Kind::Pair, .pin = "012345", .name = " Anna"}},
      {"PAIR 012345", {}},
      {"PAIR 012345 ", {}},
      {"PAIR-OPEN", {.kind = Kind::PairOpen}},
      {"PAIR-OPEN ", {}},
      {"PAIR-CLOSED", {.kind = Kind::PairClosed}},
      {"CURTAIN 1", {.kind = Kind::Curtain, .curtainOn = true}},
      {"CURTAIN 0", {.kind = Kind::Curtain}},
      {"CURTAIN x", {.kind = Kind::Curtain}},
      {"CURTAIN ", {.kind = Kind::Curtain}},
      {"CURTAIN", {}},
      {"PAIR-END", {.kind = Kind::PairEnd}},
      {"PAIR-END now", {}},
      {"NOTE: Screen Recording missing", {.kind = Kind::ScreenMissing}},
      {"NOTE: Accessibility missing", {.kind = Kind::InputMissing}},
      {"NOTE: mouse watching unavailable", {}},
      {"NOTE: privacy curtain unavailable", {.kind = Kind::CurtainMissing}},
      {"NOTE: privacy curtain unavailable now", {}},
      {"Error: port 80 not usable", {.kind = Kind::Error, .text = "Error: port 80 not usable"}},
      {"error: lower case", {}},
      {"Paired: Anna", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto read = parseStatusLine(c.line);
    EXPECT_EQ(read.kind, c.expected.kind) << c.line;
    EXPECT_EQ(read.address, c.expected.address) << c.line;
    EXPECT_EQ(read.ip, c.expected.ip) << c.line;
    EXPECT_EQ(read.location, c.expected.location) << c.line;
    EXPECT_EQ(read.pin, c.expected.pin) << c.line;
    EXPECT_EQ(read.name, c.expected.name) << c.line;
    EXPECT_EQ(read.curtainOn, c.expected.curtainOn) << c.line;
    EXPECT_EQ(read.text, c.expected.text) << c.line;
  }
}

// The exact texts the app and its log depend on.
TEST(StatusLine, WritersGiveTheLinesTheAppReads) {
  struct Case {
    std::string written;
    std::string text;
    Kind kind;
  } cases[] = {
      {lines::noIdentity(), "Error: no TLS identity", Kind::Error},
      {lines::identityCause("wrong passphrase"), "TLS identity: wrong passphrase", Kind::Other},
      {lines::screenMissing(), "NOTE: Screen Recording missing", Kind::ScreenMissing},
      {lines::inputMissing(), "NOTE: Accessibility missing", Kind::InputMissing},
      {lines::inputSummary(true, false), "Input: AX yes, post no", Kind::Other},
      {lines::portUnusable(8080), "Error: port 8080 not usable", Kind::Error},
      {lines::dataFolderUnusable("/home/anna/.local/share/vistrelo"),
       "Error: data folder /home/anna/.local/share/vistrelo not usable", Kind::Error},
      {lines::address("192.168.1.20", 8080), "https://192.168.1.20:8080", Kind::Address},
      {lines::listenerError("address in use"), "Error: listener address in use", Kind::Error},
      {lines::mouseWatchUnavailable(),
       "NOTE: mouse watching unavailable, the pointer stays hidden when the computer is used directly", Kind::Other},
      {lines::pairOpen(), "PAIR-OPEN", Kind::PairOpen},
      {lines::pairClosed(), "PAIR-CLOSED", Kind::PairClosed},
      {lines::pairFrom("10.0.0.2", Coordinate{48.2, -0.0006}), "PAIR-FROM 10.0.0.2 48.200 -0.001", Kind::PairFrom},
      {lines::pairFrom("10.0.0.2", std::nullopt), "PAIR-FROM 10.0.0.2 - -", Kind::PairFrom},
      {lines::pair("012345", "Anna's iPhone"), "PAIR 012345 Anna's iPhone", Kind::Pair},
      {lines::paired("Anna"), "Paired: Anna", Kind::Other},
      {lines::pairNotSaved("Anna"), "Not paired: Anna, the trusted devices could not be written", Kind::Other},
      {lines::pairEnd(), "PAIR-END", Kind::PairEnd},
      {lines::curtain(true), "CURTAIN 1", Kind::Curtain},
      {lines::curtain(false), "CURTAIN 0", Kind::Curtain},
      {lines::curtainMissing(), "NOTE: privacy curtain unavailable", Kind::CurtainMissing},
      {lines::curtainRefused(), "Curtain refused: the phone asked for the privacy curtain, which this desktop cannot draw",
       Kind::Other},
      {lines::captureRunning(), "Capture running", Kind::Other},
      {lines::captureError("no display"), "Capture error: no display", Kind::Other},
      {lines::captureStopped("gone"), "Capture stopped: gone", Kind::Other},
      {lines::captureStuck(), "Capture stuck - restarting", Kind::Other},
      {lines::virtualDisplayOn(), "Virtual display on", Kind::Other},
      {lines::virtualDisplayOff(), "Virtual display off", Kind::Other},
      {lines::virtualDisplayFailed(), "Virtual display failed", Kind::Other},
      {lines::selftestOk(), "selftest ok", Kind::Other},
      {lines::selftestFail(3, "hex"), "selftest FAIL (line 3) hex", Kind::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.written, c.text);
    EXPECT_EQ(parseStatusLine(c.written).kind, c.kind) << c.text;
  }
  EXPECT_FALSE(parseStatusLine(lines::curtain(false)).curtainOn);
  EXPECT_TRUE(parseStatusLine(lines::curtain(true)).curtainOn);
}

// The app reads the problem's line; the Cause line right after it is for the person.
TEST(StatusLine, AProblemIsItsLineThenItsCause) {
  struct Case {
    Problem problem;
    std::string written;
  } cases[] = {
      {{lines::portUnusable(8080), "port 8080 is in use"}, "Error: port 8080 not usable\nCause: port 8080 is in use"},
      {{lines::noIdentity(), ""}, "Error: no TLS identity"},
      {notGranted(Permission::Screen, "DISPLAY is not set").error(),
       "NOTE: Screen Recording missing\nCause: DISPLAY is not set"},
      {notGranted(Permission::Input, "no XTEST").error(), "NOTE: Accessibility missing\nCause: no XTEST"},
  };
  for (const auto& c : cases) EXPECT_EQ(lines::withCause(c.problem), c.written);
}

TEST(StatusLine, ThePairingCodeAndLocationStayOutOfTheLog) {
  EXPECT_TRUE(keptOutOfLog(lines::pair("012345", "Anna")));
  EXPECT_TRUE(keptOutOfLog(lines::pairFrom("10.0.0.2", std::nullopt)));
  EXPECT_FALSE(keptOutOfLog(lines::pairOpen()));
  EXPECT_FALSE(keptOutOfLog(lines::pairEnd()));
  EXPECT_FALSE(keptOutOfLog(lines::paired("Anna")));
}

}  // namespace
}  // namespace vistrelo
