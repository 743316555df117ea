#pragma once
// The cryptographic primitives, from OpenSSL.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vistrelo {

using Digest = std::array<unsigned char, 32>;

[[nodiscard]] Digest sha256(std::string_view bytes);
[[nodiscard]] Digest hmacSha256(std::string_view key, std::string_view message);

/// count bytes from the operating system's random source, or none when it fails.
[[nodiscard]] std::optional<std::string> randomBytes(std::size_t count);

/// The SHA-256 of a token, as 64 lowercase hexadecimal digits.
[[nodiscard]] std::string tHash(std::string_view token);

/// Equality whose time depends only on the lengths, never on where the texts differ.
[[nodiscard]] bool ctEq(std::string_view a, std::string_view b);

}  // namespace vistrelo
