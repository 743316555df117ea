#include "server/network/guards.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/crypto.h"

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
  EXPECT_EQ(trustedDevice("Bearer s3cret", trusted), tHash("s3cret"));
  EXPECT_EQ(trustedDevice("Bearer other-2", trusted), tHash("other-2")) << "the device the token is of";
  EXPECT_FALSE(trustedDevice("Bearer s3cret2", trusted));
  EXPECT_FALSE(trustedDevice("Bearer S3cret", trusted));
  EXPECT_FALSE(trustedDevice("s3cret", trusted));
  EXPECT_FALSE(trustedDevice("Bearer ", trusted));
  EXPECT_FALSE(trustedDevice("bearer s3cret", trusted));
  EXPECT_FALSE(trustedDevice("Bearer  s3cret", trusted));
  EXPECT_FALSE(trustedDevice("Bearer s3cret ", trusted));
  EXPECT_FALSE(trustedDevice(std::nullopt, trusted));
  EXPECT_FALSE(trustedDevice("Bearer s3cret", {}));
}

TEST_F(AuthOK, ComparesWithTheHashNotTheToken) {
  EXPECT_FALSE(trustedDevice("Bearer " + tHash("s3cret"), trusted));
}

TEST_F(AuthOK, AcceptsAnEmptyTokenOnlyWhenItsHashIsTrusted) {
  EXPECT_TRUE(trustedDevice("Bearer ", {{tHash(""), "Odd"}}));
}

}  // namespace
}  // namespace vistrelo
