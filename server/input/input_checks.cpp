#include "server/input/input_checks.h"

#include <set>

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

bool namesKeys() {
  return keyCode("Enter") == 36 && keyCode("A") == 0 && keyCode("y") == 6 && keyCode("z") == 16 &&
         !keyCode("nothing");
}

bool flagsModifiers() {
  return modFlags({"cmd", "shift"}) == (flag::command | flag::shift) && modFlags({"Cmd"}) == 0 && modFlags({}) == 0;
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
