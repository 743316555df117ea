#include "server/backend/gnome/gnome_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "server/input/key_table.h"
#include "tests/support/fixed_keymap.h"
#include "tests/support/recording_remote_input.h"

namespace vistrelo {
namespace {

using ::testing::ElementsAreArray;
using Calls = std::vector<std::string>;

struct Case {
  const char* name;
  std::function<void(Events&)> send;
  Calls calls;
  const char* layouts = nullptr;  // the compositor's keymap; none when it sent none
};

class GnomeEventsCalls : public ::testing::TestWithParam<Case> {};

// What each kind of phone input becomes on the compositor's side: stream pixels, evdev buttons,
// scrolls the other way round, keys with their modifiers held around them, by their codes on
// the compositor's keymap or, without one, by keysym.
TEST_P(GnomeEventsCalls, AreTheCompositorsOwn) {
  auto input = std::make_shared<test::RecordingRemoteInput>();
  {
    auto layouts = GetParam().layouts;
    auto keymap = layouts ? std::make_unique<test::FixedKeymap>(test::namedKeymap(layouts)) : nullptr;
    GnomeEvents events(input, std::move(keymap), {});
    GetParam().send(events);
  }
  EXPECT_THAT(input->calls, ElementsAreArray(GetParam().calls));
}

const Case cases[] = {
    {"Move", [](Events& e) { e.mouse(MouseType::moved, {400.5, 225}, 1); }, {"motion 400.5 225"}},
    {"MoveOutsideIsKeptOnTheMonitor", [](Events& e) { e.mouse(MouseType::moved, {-20, 5000}, 1); }, {"motion 0 899"}},
    {"LeftClick",
     [](Events& e) {
       e.mouse(MouseType::leftDown, {10, 20}, 1);
       e.mouse(MouseType::leftUp, {10, 20}, 1);
     },
     {"motion 10 20", "button 272 down", "button 272 up"}},
    {"APressWhereThePointerIsStillMovesItThere",
     [](Events& e) {
       e.mouse(MouseType::leftDown, {10, 20}, 1);
       e.mouse(MouseType::leftUp, {10, 20}, 1);
       e.mouse(MouseType::leftDown, {10, 20}, 1);
       e.mouse(MouseType::leftUp, {10, 20}, 1);
     },
     {"motion 10 20", "button 272 down", "button 272 up", "motion 10 20", "button 272 down", "button 272 up"}},
    {"DoubleRightClickPressesTwiceAtOnce",
     [](Events& e) {
       e.mouse(MouseType::rightDown, {10, 20}, 2);
       e.mouse(MouseType::rightUp, {10, 20}, 2);
     },
     {"motion 10 20", "button 273 down", "button 273 up", "button 273 down", "button 273 up"}},
    {"DragMovesWhileHeld",
     [](Events& e) {
       e.mouse(MouseType::leftDown, {10, 10}, 1);
       e.mouse(MouseType::leftDragged, {50, 60}, 1);
       e.mouse(MouseType::leftUp, {50, 60}, 1);
     },
     {"motion 10 10", "button 272 down", "motion 50 60", "button 272 up"}},
    {"RelativeMoveStartsWhereOurLastMoveWent",
     [](Events& e) {
       e.mouse(MouseType::moved, {100, 100}, 1);
       e.moveBy(MouseType::moved, 30, -40);
     },
     {"motion 100 100", "motion 130 60"}},
    {"FingerScrollUpIsNegativeThere", [](Events& e) { e.scroll(0, 30, 1, std::nullopt); },
     {"axis 0 -30 flags 4"}},
    {"FingerScrollEndsWithItsPhase", [](Events& e) { e.scroll(-12, 0, 8, std::nullopt); },
     {"axis 12 0 flags 5"}},
    {"WheelScrollInClicks", [](Events& e) { e.scroll(0, -45, std::nullopt, std::nullopt); },
     {"discrete vertical 2"}},
    {"WheelScrollCarriesWhatIsTooSmall",
     [](Events& e) {
       e.scroll(10, 0, std::nullopt, std::nullopt);
       e.scroll(10, 0, std::nullopt, std::nullopt);
     },
     {"discrete horizontal -1"}},
    {"KeyWithModifiersHeldAround",
     [](Events& e) {
       e.key(0, true, flag::command | flag::shift);
       e.key(0, false, flag::command | flag::shift);
     },
     {"keysym ffe3 down", "keysym ffe1 down", "keysym 61 down", "keysym 61 up", "keysym ffe1 up", "keysym ffe3 up"}},
    {"AKeyStillDownIsLetGoAtTheEnd", [](Events& e) { e.key(36, true, 0); }, {"keysym ff0d down", "keysym ff0d up"}},
    {"TextOnEveryLayoutIsTyped", [](Events& e) { e.text(u"a"), e.text(u"~"), e.text(u"\t"), e.text(u"\x7f"); },
     {"keysym 61 down", "keysym 61 up", "keysym 7e down", "keysym 7e up", "keysym ff09 down", "keysym ff09 up",
      "keysym ffff down", "keysym ffff up"}},
    {"TextOffTheLayoutIsPasted", [](Events& e) { e.text(u"é"); },
     {"offer é", "keysym ffe3 down", "keysym 76 down", "keysym 76 up", "keysym ffe3 up", "await taken", "give back"}},
    {"ACharacterOfManyScalarsIsPastedWhole", [](Events& e) { e.text(u"e\u0301"), e.text(u"\U0001F44D\U0001F3FD"); },
     {"offer e\u0301", "keysym ffe3 down", "keysym 76 down", "keysym 76 up", "keysym ffe3 up", "await taken",
      "give back", "offer \U0001F44D\U0001F3FD", "keysym ffe3 down", "keysym 76 down", "keysym 76 up", "keysym ffe3 up",
      "await taken", "give back"}},
    {"WakeIsAMotionByNothing", [](Events& e) { e.wake(); }, {"nudge"}},
    // Evdev's codes: 29 left Control, 42 left Shift, 84 the key of AltGr's modifier, 30 A, 31 S,
    // 46 C, 47 V, 16 Q, 21 Y, 44 Z.
    {"KeyGoesByItsCodeWithTheModifiersAround",
     [](Events& e) {
       e.key(0, true, flag::command | flag::shift);
       e.key(0, false, flag::command | flag::shift);
     },
     {"keycode 29 down", "keycode 42 down", "keycode 30 down", "keycode 30 up", "keycode 42 up", "keycode 29 up"},
     "us"},
    {"KeyNamedZIsWhereTheGermanLayoutHasIt",
     [](Events& e) {
       e.key(*keyCode("y"), true, 0);  // the phone's y and z are swapped
       e.key(*keyCode("y"), false, 0);
     },
     {"keycode 21 down", "keycode 21 up"}, "de"},
    {"TextHoldsShiftAndAltGrWhereItsLevelNeedsThem", [](Events& e) { e.text(u"zY@"); },
     {"keycode 21 down", "keycode 21 up", "keycode 42 down", "keycode 44 down", "keycode 44 up", "keycode 42 up",
      "keycode 84 down", "keycode 16 down", "keycode 16 up", "keycode 84 up"},
     "de"},
    {"ShiftOfTheLevelIsPressedOnceWhenThePhoneHoldsItToo",
     [](Events& e) {
       e.key(*keyCode("s"), true, flag::shift);
       e.key(*keyCode("s"), false, flag::shift);
     },
     {"keycode 42 down", "keycode 31 down", "keycode 31 up", "keycode 42 up"}, "us"},
    {"TextTheLayoutLacksIsPastedByTheKeysOfControlV", [](Events& e) { e.text(u"é"); },
     {"offer é", "keycode 29 down", "keycode 47 down", "keycode 47 up", "keycode 29 up", "await taken", "give back"}, "de"},
    // Mutter tells the current layout only to the focused client, which the server never is.
    {"OfTwoLayoutsTheKeyBothHaveThereIsPressed", [](Events& e) { e.text(u"a"); },
     {"keycode 30 down", "keycode 30 up"}, "de,us"},
    {"OfTwoLayoutsAKeysymBothHaveElsewhereIsLeftToTheCompositor", [](Events& e) { e.text(u"z"); },
     {"keysym 7a down", "keysym 7a up"}, "de,us"},
    {"OfTwoLayoutsTextOneLacksIsPasted", [](Events& e) { e.text(u"ab"); },
     {"offer ab", "keycode 29 down", "keycode 47 down", "keycode 47 up", "keycode 29 up", "await taken", "give back"}, "ru,us"},
    {"OfTwoLayoutsAShortcutGoesToTheKeyWhereOneHasIt",
     [](Events& e) {
       e.key(key::c, true, flag::command);
       e.key(key::c, false, flag::command);
     },
     {"keycode 29 down", "keycode 46 down", "keycode 46 up", "keycode 29 up"}, "ru,us"},
    {"WithoutLatinLettersAShortcutGoesToTheUSKey",
     [](Events& e) {
       e.key(key::c, true, flag::command);
       e.key(key::c, false, flag::command);
     },
     {"keycode 29 down", "keycode 46 down", "keycode 46 up", "keycode 29 up"}, "ru"},
    {"WithoutLatinLettersTheirTextIsPastedByTheUSKeys", [](Events& e) { e.text(u"ok"); },
     {"offer ok", "keycode 29 down", "keycode 47 down", "keycode 47 up", "keycode 29 up", "await taken", "give back"}, "ru"},
    {"CyrillicIsTypedOnItsKeys", [](Events& e) { e.text(u"\u0416\u0438"); },
     {"keycode 42 down", "keycode 39 down", "keycode 39 up", "keycode 42 up", "keycode 48 down", "keycode 48 up"},
     "ru"},
};

INSTANTIATE_TEST_SUITE_P(Input, GnomeEventsCalls, ::testing::ValuesIn(cases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A compositor that gives the session no clipboard still gets the keysyms, which its layout
// may have.
TEST(GnomeEvents, WithoutAClipboardTextOffTheLayoutIsTyped) {
  auto input = std::make_shared<test::RecordingRemoteInput>();
  input->clipboard = false;
  GnomeEvents events(input, nullptr, {});
  events.text(u"€😀");
  EXPECT_THAT(input->calls, ElementsAreArray(Calls{"keysym 10020ac down", "keysym 10020ac up", "keysym 101f600 down",
                                                   "keysym 101f600 up"}));
}

// The stream's cursor shows the pointer wherever it went, also by the hand of someone at the
// computer; before the stream showed one, the pointer is where we put it.
TEST(GnomeEvents, ThePointerIsWhereTheStreamSawIt) {
  auto input = std::make_shared<test::RecordingRemoteInput>();
  GnomeEvents events(input, nullptr, {});
  EXPECT_FALSE(events.pointer());
  events.mouse(MouseType::moved, {10, 20}, 1);
  EXPECT_EQ(events.pointer(), (Point{10, 20}));
  input->seen = Point{700, 300};
  EXPECT_EQ(events.pointer(), (Point{700, 300}));
  EXPECT_EQ(events.mainDisplay().width, 1600);
  EXPECT_FALSE(events.lost());
  input->ended = true;
  EXPECT_TRUE(events.lost());
}

// At a desktop scale of 2 the phone's points are two pixels of the stream each way, in moves and
// relative moves alike, and the pointer the stream shows is read back in points.
TEST(GnomeEvents, PointsBecomeTheStreamsPixelsOfAScaledMonitor) {
  auto input = std::make_shared<test::RecordingRemoteInput>();
  input->monitor = {.id = 1, .pixels = {0, 0, 3200, 1800}, .width = 1600, .height = 900};
  GnomeEvents events(input, nullptr, {});
  EXPECT_EQ(events.mainDisplay().width, 1600);
  EXPECT_EQ(events.mainDisplay().height, 900);
  events.mouse(MouseType::moved, {400.5, 225}, 1);
  events.mouse(MouseType::moved, {5000, 5000}, 1);
  input->seen = Point{700, 300};
  EXPECT_EQ(events.pointer(), (Point{350, 150}));
  events.moveBy(MouseType::moved, 10, -20);
  EXPECT_THAT(input->calls, ElementsAreArray(Calls{"motion 801 450", "motion 3198 1798", "motion 720 260"}));
}

}  // namespace
}  // namespace vistrelo
