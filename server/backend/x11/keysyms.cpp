#include "server/backend/x11/keysyms.h"

#include <X11/keysym.h>

#include <algorithm>
#include <map>

#include "server/input/key_table.h"

namespace vistrelo {

std::optional<Keysym> keysymOf(std::uint16_t code) {
  static const std::map<std::uint16_t, Keysym> keysyms{
      {0, XK_a},          {1, XK_s},         {2, XK_d},        {3, XK_f},       {4, XK_h},
      {5, XK_g},          {6, XK_z},         {7, XK_x},        {8, XK_c},       {9, XK_v},
      {11, XK_b},         {12, XK_q},        {13, XK_w},       {14, XK_e},      {15, XK_r},
      {16, XK_y},         {17, XK_t},        {18, XK_1},       {19, XK_2},      {20, XK_3},
      {21, XK_4},         {22, XK_6},        {23, XK_5},       {25, XK_9},      {26, XK_7},
      {28, XK_8},         {29, XK_0},        {31, XK_o},       {32, XK_u},      {34, XK_i},
      {35, XK_p},         {37, XK_l},        {38, XK_j},       {40, XK_k},      {45, XK_n},
      {46, XK_m},         {43, XK_comma},    {47, XK_period},  {36, XK_Return}, {51, XK_BackSpace},
      {48, XK_Tab},       {53, XK_Escape},   {123, XK_Left},   {124, XK_Right}, {125, XK_Down},
      {126, XK_Up},       {49, XK_space},    {117, XK_Delete}, {115, XK_Home},  {119, XK_End},
      {116, XK_Prior},    {121, XK_Next},
  };
  auto found = keysyms.find(code);
  if (found == keysyms.end()) return std::nullopt;
  return found->second;
}

std::vector<Keysym> modifierKeysyms(KeyFlags flags, CommandKey command) {
  // Copy, paste and save are Control shortcuts on Linux desktops, so Command means Control.
  Keysym commandKeysym = command == CommandKey::super ? XK_Super_L : XK_Control_L;
  const std::pair<KeyFlags, Keysym> modifiers[] = {
      {flag::control, XK_Control_L}, {flag::command, commandKeysym}, {flag::option, XK_Alt_L}, {flag::shift, XK_Shift_L}};
  std::vector<Keysym> held;
  for (auto [bit, keysym] : modifiers) {
    if ((flags & bit) && std::ranges::find(held, keysym) == held.end()) held.push_back(keysym);
  }
  return held;
}

std::optional<Keysym> charKeysym(char32_t scalar) {
  switch (scalar) {
    case U'\t': return XK_Tab;
    case U'\r': return XK_Return;
    case U'\b': return XK_BackSpace;
    case U'\x1b': return XK_Escape;
    case U'\x7f': return XK_Delete;
    default: break;
  }
  if (scalar < 0x20 || (scalar >= 0x80 && scalar < 0xa0) || scalar > 0x10ffff) return std::nullopt;
  // Latin-1 keysyms equal their scalars; every other character has its keysym at 0x1000000 up.
  if (scalar < 0x100) return scalar;
  return 0x1000000 + scalar;
}

std::u32string scalars(std::u16string_view units) {
  std::u32string result;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t unit = units[i];
    bool high = unit >= 0xd800 && unit < 0xdc00;
    bool low = unit >= 0xdc00 && unit < 0xe000;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000) {
      result += 0x10000 + ((unit - 0xd800) << 10) + (units[++i] - 0xdc00);
    } else if (!high && !low) {
      result += unit;
    }
  }
  return result;
}

}  // namespace vistrelo
