#pragma once
// Typed reads of an input command's fields: a field of the wrong type counts as absent.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vistrelo {

/// A JSON number or boolean (true as 1) with a finite value; anything else is none.
[[nodiscard]] std::optional<double> numberField(const nlohmann::json& command, std::string_view key);

/// A JSON string, or none.
[[nodiscard]] std::optional<std::string> stringField(const nlohmann::json& command, std::string_view key);

/// A JSON boolean, or none.
[[nodiscard]] std::optional<bool> boolField(const nlohmann::json& command, std::string_view key);

/// A JSON array whose members are all strings, or none.
[[nodiscard]] std::optional<std::vector<std::string>> stringsField(const nlohmann::json& command,
                                                                   std::string_view key);

}  // namespace vistrelo
