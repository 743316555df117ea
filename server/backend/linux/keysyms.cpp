#include "server/backend/linux/keysyms.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <map>

#include "server/input/key_table.h"

namespace vistrelo {

std::optional<Keysym> keysymOf(std::uint16_t code) {
  static const std::map<std::uint16_t, Keysym> keysyms{
      {0, XKB_KEY_a},          {1, XKB_KEY_s},         {2, XKB_KEY_d},        {3, XKB_KEY_f},       {4, XKB_KEY_h},
      {5, XKB_KEY_g},          {6, XKB_KEY_z},         {7, XKB_KEY_x},        {8, XKB_KEY_c},       {9, XKB_KEY_v},
      {11, XKB_KEY_b},         {12, XKB_KEY_q},        {13, XKB_KEY_w},       {14, XKB_KEY_e},      {15, XKB_KEY_r},
      {16, XKB_KEY_y},         {17, XKB_KEY_t},        {18, XKB_KEY_1},       {19, XKB_KEY_2},      {20, XKB_KEY_3},
      {21, XKB_KEY_4},         {22, XKB_KEY_6},        {23, XKB_KEY_5},       {25, XKB_KEY_9},      {26, XKB_KEY_7},
      {28, XKB_KEY_8},         {29, XKB_KEY_0},        {31, XKB_KEY_o},       {32, XKB_KEY_u},      {34, XKB_KEY_i},
      {35, XKB_KEY_p},         {37, XKB_KEY_l},        {38, XKB_KEY_j},       {40, XKB_KEY_k},      {45, XKB_KEY_n},
      {46, XKB_KEY_m},         {43, XKB_KEY_comma},    {47, XKB_KEY_period},  {36, XKB_KEY_Return}, {51, XKB_KEY_BackSpace},
      {48, XKB_KEY_Tab},       {53, XKB_KEY_Escape},   {123, XKB_KEY_Left},   {124, XKB_KEY_Right}, {125, XKB_KEY_Down},
      {126, XKB_KEY_Up},       {49, XKB_KEY_space},    {117, XKB_KEY_Delete}, {115, XKB_KEY_Home},  {119, XKB_KEY_End},
      {116, XKB_KEY_Prior},    {121, XKB_KEY_Next},
  };
  auto found = keysyms.find(code);
  if (found == keysyms.end()) return std::nullopt;
  return found->second;
}

std::vector<Keysym> modifierKeysyms(KeyFlags flags, CommandKey command) {
  // Copy, paste and save are Control shortcuts on Linux desktops, so Command means Control.
  Keysym commandKeysym = command == CommandKey::super ? XKB_KEY_Super_L : XKB_KEY_Control_L;
  const std::pair<KeyFlags, Keysym> modifiers[] = {
      {flag::control, XKB_KEY_Control_L}, {flag::command, commandKeysym}, {flag::option, XKB_KEY_Alt_L}, {flag::shift, XKB_KEY_Shift_L}};
  std::vector<Keysym> held;
  for (auto [bit, keysym] : modifiers) {
    if ((flags & bit) && std::ranges::find(held, keysym) == held.end()) held.push_back(keysym);
  }
  return held;
}

std::optional<Keysym> charKeysym(char32_t scalar) {
  switch (scalar) {
    case U'\t': return XKB_KEY_Tab;
    case U'\r': return XKB_KEY_Return;
    case U'\b': return XKB_KEY_BackSpace;
    case U'\x1b': return XKB_KEY_Escape;
    case U'\x7f': return XKB_KEY_Delete;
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

std::string utf8(std::u32string_view scalars) {
  std::string bytes;
  for (char32_t scalar : scalars) {
    auto add = [&bytes](std::uint32_t byte) { bytes += static_cast<char>(byte); };
    if (scalar < 0x80) {
      add(scalar);
    } else if (scalar < 0x800) {
      add(0xc0 | scalar >> 6), add(0x80 | (scalar & 0x3f));
    } else if (scalar < 0x10000) {
      add(0xe0 | scalar >> 12), add(0x80 | (scalar >> 6 & 0x3f)), add(0x80 | (scalar & 0x3f));
    } else {
      add(0xf0 | scalar >> 18), add(0x80 | (scalar >> 12 & 0x3f)), add(0x80 | (scalar >> 6 & 0x3f)), add(0x80 | (scalar & 0x3f));
    }
  }
  return bytes;
}

}  // namespace vistrelo
