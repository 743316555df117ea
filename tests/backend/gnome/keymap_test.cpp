#include "server/backend/gnome/keymap.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>

#include "tests/support/fixed_keymap.h"

namespace vistrelo {
namespace {

// Evdev's code of the key that AltGr's modifier (Mod5) is first on in xkeyboard-config's pc
// keyboards: <LVL3>, which has no label on a real keyboard, below Right Alt.
constexpr std::uint32_t altGr = 92 - 8;
constexpr std::uint32_t shift = KEY_LEFTSHIFT;

}  // namespace

void PrintTo(const KeyPress& press, std::ostream* out) {
  *out << "key " << press.code << " with";
  for (auto modifier : press.modifiers) *out << " " << modifier;
}

namespace {

struct Case {
  const char* layout;
  std::uint32_t keysym;
  std::optional<KeyPress> place;
};

// Real layouts as xkbcommon compiles them from the system's xkeyboard-config: letters where each
// layout has them, the levels of Shift and AltGr, and keysyms a layout lacks.
TEST(Keymap, EachKeysymIsFoundOnItsKeyWithTheModifiersOfItsLevel) {
  const Case cases[] = {
      {"us", XKB_KEY_a, KeyPress{KEY_A}},
      {"us", XKB_KEY_A, KeyPress{KEY_A, {shift}}},
      {"us", XKB_KEY_at, KeyPress{KEY_2, {shift}}},
      {"us", XKB_KEY_Return, KeyPress{KEY_ENTER}},
      {"us", XKB_KEY_Control_L, KeyPress{KEY_LEFTCTRL}},
      {"us", XKB_KEY_EuroSign, std::nullopt},
      {"de", XKB_KEY_z, KeyPress{KEY_Y}},
      {"de", XKB_KEY_Y, KeyPress{KEY_Z, {shift}}},
      {"de", XKB_KEY_quotedbl, KeyPress{KEY_2, {shift}}},
      {"de", XKB_KEY_at, KeyPress{KEY_Q, {altGr}}},
      {"de", XKB_KEY_EuroSign, KeyPress{KEY_E, {altGr}}},
      {"de", XKB_KEY_braceleft, KeyPress{KEY_7, {altGr}}},
      {"de", XKB_KEY_ssharp, KeyPress{KEY_MINUS}},
      {"de", 0x1000000 + U'\u20ac', KeyPress{KEY_E, {altGr}}},  // the Euro sign by its code point
      {"de", XKB_KEY_Cyrillic_a, std::nullopt},
      {"ru", XKB_KEY_Cyrillic_a, KeyPress{KEY_F}},
      {"ru", XKB_KEY_Cyrillic_A, KeyPress{KEY_F, {shift}}},
      {"ru", XKB_KEY_1, KeyPress{KEY_1}},
      {"ru", XKB_KEY_a, std::nullopt},
      {"ru", 0x1000000 + U'\u0436', KeyPress{KEY_SEMICOLON}},  // ж by its code point
      {"fr", XKB_KEY_ampersand, KeyPress{KEY_1}},
      {"fr", XKB_KEY_1, KeyPress{KEY_1, {shift}}},
      {"fr", XKB_KEY_a, KeyPress{KEY_Q}},
      {"fr", XKB_KEY_at, KeyPress{KEY_0, {altGr}}},
      {"fr", XKB_KEY_m, KeyPress{KEY_SEMICOLON}},
  };
  for (const auto& c : cases) {
    auto places = test::namedKeymap(c.layout).places(c.keysym);
    ASSERT_EQ(places.size(), 1u) << c.layout;
    EXPECT_EQ(places[0], c.place) << c.layout << " " << std::hex << c.keysym;
  }
}

// A keymap of two layouts, as GNOME Shell builds one for two input sources, has a place on each;
// only a key that is the same on both types its keysym whichever is current.
TEST(Keymap, OnSeveralLayoutsOnlyTheSamePlaceEverywhereIsSure) {
  auto keymap = test::namedKeymap("de,us");
  ASSERT_EQ(keymap.layouts(), 2u);
  const struct {
    std::uint32_t keysym;
    std::vector<std::optional<KeyPress>> places;
    std::optional<KeyPress> same;
  } cases[] = {
      {XKB_KEY_a, {KeyPress{KEY_A}, KeyPress{KEY_A}}, KeyPress{KEY_A}},
      {XKB_KEY_BackSpace, {KeyPress{KEY_BACKSPACE}, KeyPress{KEY_BACKSPACE}}, KeyPress{KEY_BACKSPACE}},
      {XKB_KEY_z, {KeyPress{KEY_Y}, KeyPress{KEY_Z}}, std::nullopt},
      {XKB_KEY_at, {KeyPress{KEY_Q, {altGr}}, KeyPress{KEY_2, {shift}}}, std::nullopt},
      {XKB_KEY_adiaeresis, {KeyPress{KEY_APOSTROPHE}, std::nullopt}, std::nullopt},
      {XKB_KEY_Cyrillic_a, {std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto places = keymap.places(c.keysym);
    EXPECT_EQ(places, c.places) << std::hex << c.keysym;
    EXPECT_EQ(samePlace(places), c.same) << std::hex << c.keysym;
  }
}

// A compositor sends its keymap as text that xkbcommon wrote, with every part spelled out.
TEST(Keymap, TheTextACompositorSendsGivesTheSameKeys) {
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
  xkb_rule_names names{.rules = "evdev", .model = "pc105", .layout = "de", .variant = "", .options = ""};
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS), xkb_keymap_unref);
  ASSERT_TRUE(keymap);
  std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
  auto compiled = Keymap::compile(text.get());
  ASSERT_TRUE(compiled);
  EXPECT_EQ(compiled->places(XKB_KEY_at), (std::vector<std::optional<KeyPress>>{KeyPress{KEY_Q, {altGr}}}));
  EXPECT_EQ(compiled->places(XKB_KEY_Z), (std::vector<std::optional<KeyPress>>{KeyPress{KEY_Y, {shift}}}));
}

TEST(Keymap, TextThatIsNoKeymapIsRefusedWithAReason) {
  auto refused = Keymap::compile("xkb_keymap { nonsense");
  ASSERT_FALSE(refused);
  EXPECT_EQ(text(refused.error()), "The keyboard map could not be read: xkbcommon refused the compositor's keymap");
}

}  // namespace
}  // namespace vistrelo
