#pragma once
// Hexadecimal text: every hash, key, nonce, session id and fingerprint is written with it.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vistrelo {

/// Two lowercase hexadecimal digits per byte.
[[nodiscard]] std::string hex(std::span<const unsigned char> bytes);
[[nodiscard]] std::string hex(std::string_view bytes);

/// The bytes of a hexadecimal text (either case), or none when it is not one.
[[nodiscard]] std::optional<std::string> hexString(std::string_view text);

/// Whether the text is exactly count lowercase hexadecimal digits.
[[nodiscard]] bool isHex(std::string_view text, std::size_t count);

}  // namespace vistrelo
