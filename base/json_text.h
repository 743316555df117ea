#pragma once
// How the server reads numbers from JSON and writes JSON text.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace vistrelo {

/// A JSON number or boolean (true as 1, false as 0) with a finite value, as a double; none for
/// anything else, null (an absent member) included.
[[nodiscard]] std::optional<double> num(const nlohmann::json& value);

/// Compact JSON text; text that is not UTF-8 is replaced rather than refused.
[[nodiscard]] std::string serialized(const nlohmann::json& value);

}  // namespace vistrelo
