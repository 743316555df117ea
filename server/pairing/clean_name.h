#pragma once
// The name a phone gives itself when pairing, made safe to store and show.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace vistrelo {

/// Letters and digits (with their combining marks) and bare space - _ ' . ( ) of the value, by
/// whole user-perceived characters, at most 60 UTF-8 bytes, trimmed; "iPhone" when nothing is
/// left or the value is not a string. A cleaned name cleans to itself.
[[nodiscard]] std::string cleanName(const nlohmann::json& value);

}  // namespace vistrelo
