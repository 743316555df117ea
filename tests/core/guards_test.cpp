#include "server/core/guards.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "server/core/crypto.h"

namespace vistrelo {
namespace {

TEST(HostOK, AcceptsLiteralAddressesAndLocalNames) {
  for (const char* host : {"10.0.0.2", "10.0.0.2:8080", "[fe80::1]", "[::1]:8080", "[::1]:+080",
                           "[FE80::ABCD]", "[::ffff:10.0.0.2]", "mac-mini.local", "Mac-Mini.LOCAL",
                           "mac-mini.local:8080", "0.0.0.0:0", "255.255.255.255:65535", "a.local"}) {
    EXPECT_TRUE(hostOK(host)) << host;
  }
}

TEST(HostOK, RefusesEverythingElse) {
  for (const char* host :
       {"example.com", "example.com:8080", "10.0.0.2.example.com", "10.0.0.2.nip.io:8080",
        "localhost", "localhost:8080", "", ".local", ".local:80", "10.0.0.2:x", "10.0.0.2:",
        "10.0.0.2:65536", "10.0.0.2:-1", "10.0.0.2:+", "10.0.0.2: 80", "[::1", "999.1.1.1",
        "10.0.0", "010.0.0.2", "::1", "fe80::1", "[::1]:", "[::1]x", "[::1]:80:80",
        "[10.0.0.2]", "[fe80::1%eth0]", "[]", "a:b.local", " 10.0.0.2", "10.0.0.2 "}) {
    EXPECT_FALSE(hostOK(host)) << '"' << host << '"';
  }
  EXPECT_FALSE(hostOK(std::nullopt));
  EXPECT_FALSE(hostOK(std::string_view{"10.0.0.2\0.evil", 14}));
}

TEST(RequestAllowed, WantsAGoodHostAndNoOrigin) {
  const auto request = [](Req::Headers headers) { return Req{.headers = std::move(headers)}; };
  EXPECT_TRUE(requestAllowed(request({{"host", "10.0.0.2:8080"}})));
  EXPECT_FALSE(requestAllowed(request({{"host", "10.0.0.2"}, {"origin", "https://10.0.0.2"}})));
  EXPECT_FALSE(requestAllowed(request({{"host", "10.0.0.2"}, {"origin", ""}})));
  EXPECT_FALSE(requestAllowed(request({{"host", "example.com"}})));
  EXPECT_FALSE(requestAllowed(request({})));
}

TEST(PortNumber, ReadsDecimalsUpTo65535) {
  EXPECT_EQ(portNumber("8080"), 8080);
  EXPECT_EQ(portNumber("+0"), 0);
  EXPECT_EQ(portNumber("00065535"), 65535);
  for (const char* refused : {"", "+", "65536", "-1", "8o8o", " 80", "++80", "99999999999999999"}) {
    EXPECT_EQ(portNumber(refused), std::nullopt) << refused;
  }
}

class AuthOK : public testing::Test {
 protected:
  // Several entries, so a match on any of them, not just the first, must count.
  const Devices trusted{{tHash("other-1"), "Tablet"}, {tHash("s3cret"), "Phone"},
                        {tHash("other-2"), "Laptop"}};
};

TEST_F(AuthOK, PassesOnlyTheBearerTokenOfATrustedDevice) {
  EXPECT_TRUE(authOK("Bearer s3cret", trusted));
  EXPECT_TRUE(authOK("Bearer other-2", trusted));
  EXPECT_FALSE(authOK("Bearer s3cret2", trusted));
  EXPECT_FALSE(authOK("Bearer S3cret", trusted));
  EXPECT_FALSE(authOK("s3cret", trusted));
  EXPECT_FALSE(authOK("Bearer ", trusted));
  EXPECT_FALSE(authOK("bearer s3cret", trusted));
  EXPECT_FALSE(authOK("Bearer  s3cret", trusted));
  EXPECT_FALSE(authOK("Bearer s3cret ", trusted));
  EXPECT_FALSE(authOK(std::nullopt, trusted));
  EXPECT_FALSE(authOK("Bearer s3cret", {}));
}

TEST_F(AuthOK, ComparesWithTheHashNotTheToken) {
  EXPECT_FALSE(authOK("Bearer " + tHash("s3cret"), trusted));
}

TEST_F(AuthOK, AcceptsAnEmptyTokenOnlyWhenItsHashIsTrusted) {
  EXPECT_TRUE(authOK("Bearer ", {{tHash(""), "Odd"}}));
}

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
