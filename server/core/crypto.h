#pragma once
// The cryptographic primitives of the server, from OpenSSL.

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

}  // namespace vistrelo
