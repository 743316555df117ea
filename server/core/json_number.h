#pragma once
// The one rule for numbers that phones send in JSON.

#include <optional>

#include <nlohmann/json.hpp>

namespace vistrelo {

/// A JSON number or boolean (true as 1, false as 0) with a finite value, as a double; none for
/// anything else, null (an absent member) included.
[[nodiscard]] std::optional<double> num(const nlohmann::json& value);

}  // namespace vistrelo
