#include "base/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

namespace vistrelo {
namespace {

TEST(Hex, WritesTwoLowercaseDigitsPerByte) {
  EXPECT_EQ(hex(std::string_view{"\x00\x0f\xff", 3}), "000fff");
  EXPECT_EQ(hex(std::array<unsigned char, 2>{0xab, 0x10}), "ab10");
  EXPECT_EQ(hex(std::string_view{}), "");
}

TEST(HexString, ReadsHexTextOfEitherCase) {
  EXPECT_EQ(hexString("0aFF"), std::string("\x0a\xff"));
  EXPECT_EQ(hexString(""), std::string{});
  for (const char* refused : {"abc", "zz", "0g", "g0", " 0a", "0x0a", "-1"}) {
    EXPECT_EQ(hexString(refused), std::nullopt) << refused;
  }
  const std::string bytes{"\x00\x7f\x80\xfe", 4};
  EXPECT_EQ(hexString(hex(bytes)), bytes);
}

TEST(IsHex, WantsExactlyCountLowercaseDigits) {
  EXPECT_TRUE(isHex(std::string(64, 'a'), 64));
  EXPECT_TRUE(isHex("0123456789abcdef", 16));
  EXPECT_TRUE(isHex("", 0));
  EXPECT_FALSE(isHex(std::string(64, 'A'), 64));
  EXPECT_FALSE(isHex(std::string(63, 'a'), 64));
  EXPECT_FALSE(isHex(std::string(65, 'a'), 64));
  EXPECT_FALSE(isHex("0g", 2));
}

}  // namespace
}  // namespace vistrelo
