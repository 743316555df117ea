#pragma once
// The phone's own cryptography: its token, nonces and commitments, written apart from the
// server's so that the two check each other.

#include <optional>
#include <string>
#include <string_view>

namespace vistrelo::phone {

/// count bytes from OpenSSL's random source, or none when it fails.
[[nodiscard]] std::optional<std::string> randomBytes(std::size_t count);

/// Lowercase hexadecimal, two digits per byte.
[[nodiscard]] std::string toHex(std::string_view bytes);

/// The bytes of an even-length lowercase hexadecimal text, or none.
[[nodiscard]] std::optional<std::string> fromHex(std::string_view text);

/// What the server keys a device by: the SHA-256 of the bearer token, in hex.
[[nodiscard]] std::string tokenHash(std::string_view token);

/// The commitment to one digit: HMAC-SHA-256 keyed by the nonce over
/// role|fingerprint|token hash|index|digit, in hex.
[[nodiscard]] std::string commitTo(char role, std::string_view fingerprint, std::string_view tokenHash,
                                   int index, char digit, std::string_view nonce);

/// Equality that takes as long wherever the texts differ.
[[nodiscard]] bool sameSecret(std::string_view a, std::string_view b);

}  // namespace vistrelo::phone
