#include "base/crypto.h"

#include <climits>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "base/hex.h"

namespace vistrelo {
namespace {

// OpenSSL refuses a null key pointer even with length 0, and an empty view may carry one.
const unsigned char* bytesOf(std::string_view text) {
  static constexpr unsigned char none = 0;
  return text.empty() ? &none : reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

// The one-shot digest and MAC fail only when OpenSSL cannot allocate; the digest is then zero.
Digest sha256(std::string_view bytes) {
  Digest digest{};
  EVP_Digest(bytesOf(bytes), bytes.size(), digest.data(), nullptr, EVP_sha256(), nullptr);
  return digest;
}

Digest hmacSha256(std::string_view key, std::string_view message) {
  Digest code{};
  HMAC(EVP_sha256(), bytesOf(key), static_cast<int>(key.size()), bytesOf(message), message.size(),
       code.data(), nullptr);
  return code;
}

std::optional<std::string> randomBytes(std::size_t count) {
  if (count > INT_MAX) return std::nullopt;
  std::string bytes(count, '\0');
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    return std::nullopt;
  }
  return bytes;
}

std::string tHash(std::string_view token) { return hex(sha256(token)); }

bool ctEq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return difference == 0;
}

}  // namespace vistrelo
