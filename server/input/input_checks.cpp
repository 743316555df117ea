#include "server/input/input_checks.h"

#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "server/input/key_table.h"
#include "server/input/pointer.h"

namespace vistrelo {
namespace {

bool mapsPoints() {
  Bounds display{.x = 100, .y = 50, .width = 1600, .height = 900};
  return mapPoint(0, 0, display) == Point{100, 50} && mapPoint(1, 1, display) == Point{1699, 949} &&
         mapPoint(-3, 7, display) == Point{100, 949} && mapPoint(0.5, 0.5, display) == Point{900, 500};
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

bool decidesCursor() {
  using nlohmann::json;
  return cursorWanted(json{{"t", "move"}, {"x", 0.5}, {"y", 0.5}}).has_value() &&
         !cursorWanted(json{{"t", "key"}, {"k", "a"}}).has_value();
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
