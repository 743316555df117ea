#pragma once
// The keyed hash each side commits with before revealing its nonce, bound to the server's
// certificate and the phone's token so it verifies for no other pair of them.

#include <string>
#include <string_view>

namespace vistrelo {

/// HMAC-SHA-256 keyed by the nonce over role|fingerprint|token hash|index|digit, as 64 hex digits.
/// role is "P" for the phone, "M" for the computer.
[[nodiscard]] std::string commitment(std::string_view role, std::string_view fingerprint,
                                     std::string_view tokenHash, int index, char digit,
                                     std::string_view key);

}  // namespace vistrelo
