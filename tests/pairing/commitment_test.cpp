#include "server/pairing/commitment.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

const std::string fingerprint = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string tokenHash(64, 'e');
const std::string nonce("\x00\x01\xfe\xff" "abcdefghijkl", 16);

// The HMAC of the message spelt out by hand, computed straight with OpenSSL.
std::string expected(const std::string& message) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  HMAC(EVP_sha256(), nonce.data(), static_cast<int>(nonce.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &length);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned k = 0; k < length; ++k) {
    text += digits[mac[k] >> 4];
    text += digits[mac[k] & 15];
  }
  return text;
}

TEST(Commitment, IsTheHmacOfRoleFingerprintTokenIndexAndDigit) {
  EXPECT_EQ(commitment("P", fingerprint, tokenHash, 3, '4', nonce),
            expected("P|" + fingerprint + "|" + tokenHash + "|3|4"));
  EXPECT_EQ(commitment("M", fingerprint, tokenHash, 0, '0', nonce),
            expected("M|" + fingerprint + "|" + tokenHash + "|0|0"));
}

}  // namespace
}  // namespace vistrelo
