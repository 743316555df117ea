#include "server/backend/linux/keysyms.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include "server/input/key_table.h"
#include "server/input/shortcuts.h"

namespace vistrelo {
namespace {

TEST(Keysyms, EveryKeyOfTheTableHasAKeysym) {
  for (const auto& [name, code] : keyTable()) EXPECT_TRUE(keysymOf(code)) << name;
  const struct {
    const char* name;
    Keysym keysym;
  } cases[] = {{"a", XKB_KEY_a}, {"z", XKB_KEY_y}, {"y", XKB_KEY_z}, {"0", XKB_KEY_0}, {"enter", XKB_KEY_Return},
               {"delete", XKB_KEY_Delete}, {"backspace", XKB_KEY_BackSpace}, {"pageup", XKB_KEY_Prior}, {"esc", XKB_KEY_Escape}};
  for (const auto& c : cases) EXPECT_EQ(keysymOf(*keyCode(c.name)), c.keysym) << c.name;
  EXPECT_FALSE(keysymOf(10));
}

TEST(Keysyms, FlagsBecomeModifierKeysEachOnce) {
  const struct {
    KeyFlags flags;
    CommandKey command;
    std::vector<Keysym> keysyms;
  } cases[] = {
      {0, CommandKey::control, {}},
      {flag::command, CommandKey::control, {XKB_KEY_Control_L}},
      {flag::command | flag::control, CommandKey::control, {XKB_KEY_Control_L}},
      {flag::command | flag::control, CommandKey::super, {XKB_KEY_Control_L, XKB_KEY_Super_L}},
      {flag::shift | flag::option | flag::function | flag::numericPad, CommandKey::control, {XKB_KEY_Alt_L, XKB_KEY_Shift_L}},
  };
  for (const auto& c : cases) EXPECT_EQ(modifierKeysyms(c.flags, c.command), c.keysyms) << std::hex << c.flags;
}

TEST(Keysyms, CharactersHaveTheirKeysyms) {
  const struct {
    char32_t scalar;
    std::optional<Keysym> keysym;
  } cases[] = {
      {U'a', XKB_KEY_a},        {U'~', XKB_KEY_asciitilde}, {U'\u00e9', XKB_KEY_eacute}, {U'\u00ff', XKB_KEY_ydiaeresis},
      {U'\u20ac', 0x10020ac}, {U'\U0001F600', 0x101f600}, {U'\r', XKB_KEY_Return}, {U'\t', XKB_KEY_Tab},
      {U'\x1b', XKB_KEY_Escape}, {U'\0', {}},           {U'\x85', {}},         {U'\x1f', {}},
  };
  for (const auto& c : cases) EXPECT_EQ(charKeysym(c.scalar), c.keysym) << std::hex << unsigned(c.scalar);
  EXPECT_EQ(scalars(u"e\u0301\U0001F600"), U"e\u0301\U0001F600");
  EXPECT_EQ(scalars(std::u16string{u'a', char16_t(0xd83d), u'b', char16_t(0xde00)}), U"ab") << "unpaired surrogates";
}

// One scalar of each UTF-8 length, at the edges where the length changes.
TEST(Keysyms, ScalarsAsUtf8) {
  const struct {
    std::u32string scalars;
    std::string bytes;
  } cases[] = {
      {U"", ""},
      {U"a", "a\x7f"},
      {U"\u0080\u00e9\u07ff", "\xc2\x80\xc3\xa9\xdf\xbf"},
      {U"\u0800\u20ac\u4e2d\uffff", "\xe0\xa0\x80\xe2\x82\xac\xe4\xb8\xad\xef\xbf\xbf"},
      {U"\U00010000\U0001F600\U0010FFFF", "\xf0\x90\x80\x80\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8(c.scalars), c.bytes);
}

TEST(Keysyms, SystemShortcutsAreExactCombinations) {
  const struct {
    std::uint16_t code;
    KeyFlags flags;
    std::optional<Shortcut> shortcut;
  } cases[] = {
      {key::q, flag::controlCommand, Shortcut::lockScreen},
      {key::q, flag::controlCommand | flag::shift, {}},
      {key::q, flag::command, {}},
      {key::c, flag::function, Shortcut::controlPanel},
      {key::n, flag::function, Shortcut::notificationPanel},
      {key::c, flag::function | flag::command, {}},
      {key::c, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(systemShortcut(c.code, c.flags), c.shortcut) << c.code << " " << c.flags;
}

}  // namespace
}  // namespace vistrelo
