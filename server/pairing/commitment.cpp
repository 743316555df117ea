#include "server/pairing/commitment.h"

#include "base/crypto.h"
#include "base/hex.h"

namespace vistrelo {

std::string commitment(std::string_view role, std::string_view fingerprint,
                       std::string_view tokenHash, int index, char digit, std::string_view key) {
  std::string message;
  message.append(role).append("|").append(fingerprint).append("|").append(tokenHash);
  message.append("|").append(std::to_string(index)).append("|").push_back(digit);
  return hex(hmacSha256(key, message));
}

}  // namespace vistrelo
