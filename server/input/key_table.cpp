#include "server/input/key_table.h"

#include <algorithm>
#include <cctype>

namespace vistrelo {

const std::map<std::string, std::uint16_t, std::less<>>& keyTable() {
  static const std::map<std::string, std::uint16_t, std::less<>> table{
      {"a", 0},        {"s", 1},          {"d", 2},      {"f", 3},       {"h", 4},       {"g", 5},
      {"z", 6},        {"x", 7},          {"c", 8},      {"v", 9},       {"b", 11},      {"q", 12},
      {"w", 13},       {"e", 14},         {"r", 15},     {"y", 16},      {"t", 17},      {"1", 18},
      {"2", 19},       {"3", 20},         {"4", 21},     {"6", 22},      {"5", 23},      {"9", 25},
      {"7", 26},       {"8", 28},         {"0", 29},     {"o", 31},      {"u", 32},      {"i", 34},
      {"p", 35},       {"l", 37},         {"j", 38},     {"k", 40},      {"n", 45},      {"m", 46},
      {",", 43},       {".", 47},         {"enter", 36}, {"backspace", 51}, {"tab", 48}, {"esc", 53},
      {"left", 123},   {"right", 124},    {"down", 125}, {"up", 126},    {"space", 49},  {"delete", 117},
      {"home", 115},   {"end", 119},      {"pageup", 116}, {"pagedown", 121},
  };
  return table;
}

std::optional<std::uint16_t> keyCode(std::string_view name) {
  std::string lower{name};
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The phone's keyboard swaps these two letters against the US key positions.
  if (lower == "y") lower = "z";
  else if (lower == "z") lower = "y";
  auto found = keyTable().find(lower);
  if (found == keyTable().end()) return std::nullopt;
  return found->second;
}

KeyFlags modFlags(const std::vector<std::string>& names) {
  static const std::map<std::string, KeyFlags, std::less<>> modifiers{
      {"cmd", flag::command}, {"ctrl", flag::control}, {"alt", flag::option},
      {"shift", flag::shift}, {"fn", flag::function},
  };
  KeyFlags flags = 0;
  for (const auto& name : names) {
    auto found = modifiers.find(name);
    if (found != modifiers.end()) flags |= found->second;
  }
  return flags;
}

CommandKey commandKeyFrom(std::string_view setting) {
  return setting == "super" ? CommandKey::super : CommandKey::control;
}

}  // namespace vistrelo
