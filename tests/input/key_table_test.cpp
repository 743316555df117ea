#include "server/input/key_table.h"

#include <set>

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(KeyTable, HoldsFiftyTwoNamesWithDistinctCodes) {
  std::set<std::uint16_t> codes;
  for (const auto& [name, code] : keyTable()) codes.insert(code);
  EXPECT_EQ(keyTable().size(), 52u);
  EXPECT_EQ(codes.size(), keyTable().size());
}

TEST(KeyTable, KeyCodeIgnoresCaseAndExchangesYAndZ) {
  const struct {
    const char* name;
    std::optional<std::uint16_t> code;
  } cases[] = {
      {"enter", 36}, {"c", 8},   {"C", 8},        {"0", 29},  {"pagedown", 121}, {"PageUp", 116},
      {"z", 16},     {"y", 6},   {"Y", 6},        {",", 43},  {"delete", 117},   {"backspace", 51},
      {"zzz", {}},   {"", {}},   {"f1", {}},      {" a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keyCode(c.name), c.code) << '"' << c.name << '"';
}

TEST(KeyTable, ModFlagsAddsEachKnownNameOnce) {
  const struct {
    std::vector<std::string> names;
    KeyFlags flags;
  } cases[] = {
      {{}, 0},
      {{"cmd", "shift"}, 0x120000},
      {{"fn"}, 0x800000},
      {{"Cmd"}, 0},
      {{"ctrl", "alt", "ctrl", "win"}, 0xC0000},
      {{"cmd", "ctrl", "alt", "shift", "fn"}, 0x9E0000},
  };
  for (const auto& c : cases) EXPECT_EQ(modFlags(c.names), c.flags) << ::testing::PrintToString(c.names);
}

TEST(CommandKey, SuperOnlyWhenTheSettingSaysSoExactly) {
  EXPECT_EQ(commandKeyFrom("super"), CommandKey::super);
  EXPECT_EQ(commandKeyFrom("Super"), CommandKey::control);
  EXPECT_EQ(commandKeyFrom(""), CommandKey::control);
}

}  // namespace
}  // namespace vistrelo
