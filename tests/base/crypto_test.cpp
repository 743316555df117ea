#include "base/crypto.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/hex.h"

namespace vistrelo {
namespace {

TEST(CtEq, IsPlainEqualityOfBytes) {
  EXPECT_TRUE(ctEq("ab", "ab"));
  EXPECT_FALSE(ctEq("ab", "ac"));
  EXPECT_FALSE(ctEq("ab", "abc"));
  EXPECT_FALSE(ctEq("ab", "ba"));
  EXPECT_FALSE(ctEq("", "a"));
  EXPECT_TRUE(ctEq("", ""));
  EXPECT_FALSE(ctEq(std::string_view{"a\0b", 3}, std::string_view{"a\0c", 3}));
  EXPECT_FALSE(ctEq(std::string(64, 'a'), std::string(63, 'a') + 'b'));
}

TEST(Crypto, HashesMatchTheStandardVectors) {
  EXPECT_EQ(tHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(tHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // RFC 4231, test case 2.
  EXPECT_EQ(hex(hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(hex(hmacSha256("", "")),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer) {
  const std::optional<std::string> first = randomBytes(32);
  const std::optional<std::string> second = randomBytes(32);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size(), 32u);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(randomBytes(0), std::string{});
}

}  // namespace
}  // namespace vistrelo
