#include "server/input/input_checks.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "server/input/key_table.h"
#include "server/input/pointer.h"

namespace vistrelo {
namespace {

// Fractions of the display, clamped into it: the last pixel is the width less one.
bool mapsPoints() {
  const Bounds wide{.x = 100, .y = 50, .width = 1600, .height = 900};
  const Bounds small{.x = 100, .y = 50, .width = 200, .height = 100};
  const std::tuple<double, double, Bounds, Point> cases[] = {
      {0, 0, wide, {100, 50}},      {1, 1, wide, {1699, 949}},     {-3, 7, wide, {100, 949}},
      {0.5, 0.5, wide, {900, 500}}, {0.5, 0.5, small, {200, 100}}, {0, 0, small, {100, 50}},
      {1.5, -1, small, {299, 50}},  {1, 1, small, {299, 149}},     {0.5, 0.5, {0, 0, 1512, 982}, {756, 491}},
  };
  return std::ranges::all_of(cases, [](const auto& c) {
    const auto& [x, y, display, expected] = c;
    return mapPoint(x, y, display) == expected;
  });
}

// Names ignore case, and y and z are exchanged, as the phone's key names define them.
bool namesKeys() {
  const std::pair<std::string_view, std::optional<std::uint16_t>> cases[] = {
      {"Enter", 36}, {"enter", 36}, {"A", 0},          {"c", 8},          {"C", 8},    {"0", 29},
      {"z", 16},     {"y", 6},      {"Y", 6},          {",", 43},         {"delete", 117},
      {"backspace", 51},            {"pagedown", 121}, {"PageUp", 116},   {"zzz", {}}, {"", {}},
      {"f1", {}},    {" a", {}},    {"nothing", {}},
  };
  for (auto [name, code] : cases) {
    if (keyCode(name) != code) return false;
  }
  return true;
}

// Each known name adds its flag once; names are case-sensitive.
bool flagsModifiers() {
  const std::pair<std::vector<std::string>, KeyFlags> cases[] = {
      {{}, 0},
      {{"cmd", "shift"}, flag::command | flag::shift},
      {{"fn"}, flag::function},
      {{"Cmd"}, 0},
      {{"ctrl", "alt", "ctrl", "win"}, flag::control | flag::option},
      {{"cmd", "ctrl", "alt", "shift", "fn"}, 0x9E0000},
  };
  for (const auto& [names, flags] : cases) {
    if (modFlags(names) != flags) return false;
  }
  return true;
}

// Tapping at positions hides the pointer, trackpad-like driving shows it, and anything else,
// a command without a usable position too, leaves it as it is.
bool decidesCursor() {
  const std::pair<const char*, std::optional<bool>> cases[] = {
      {R"({"t":"move","x":0.5,"y":0.5})", false},
      {R"({"t":"click","x":0.5,"y":0.5})", false},
      {R"({"t":"down","x":0})", false},
      {R"({"t":"move","x":true})", false},
      {R"({"t":"rel","dx":1})", true},
      {R"({"t":"edge","e":"top"})", false},
      {R"({"t":"key","k":"a"})", std::nullopt},
      {R"({"t":"scroll","dy":3})", std::nullopt},
      {R"({"t":"click"})", std::nullopt},
      {R"({"t":"click","y":0.5})", std::nullopt},
      {R"({"t":"move","x":"0.5"})", std::nullopt},
      {R"({"t":"up","x":0.5})", std::nullopt},
      {R"({"t":5})", std::nullopt},
      {R"([1])", std::nullopt},
  };
  return std::ranges::all_of(cases, [](const auto& c) { return cursorWanted(nlohmann::json::parse(c.first)) == c.second; });
}

bool keyCodesAreUnique() {
  std::set<std::uint16_t> codes;
  for (const auto& [name, code] : keyTable()) codes.insert(code);
  return keyTable().size() == 52 && codes.size() == keyTable().size();
}

}  // namespace

std::vector<Check> inputChecks() {
  return {
      {"pointer mapping", mapsPoints},
      {"key names", namesKeys},
      {"modifier flags", flagsModifiers},
      {"cursor decisions", decidesCursor},
      {"key table codes unique", keyCodesAreUnique},
  };
}

}  // namespace vistrelo
