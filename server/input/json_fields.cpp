#include "server/input/json_fields.h"

#include "base/json_text.h"

namespace vistrelo {
namespace {

const nlohmann::json* field(const nlohmann::json& command, std::string_view key) {
  if (!command.is_object()) return nullptr;
  auto found = command.find(key);
  return found == command.end() ? nullptr : &*found;
}

}  // namespace

std::optional<double> numberField(const nlohmann::json& command, std::string_view key) {
  const auto* value = field(command, key);
  if (!value) return std::nullopt;
  return num(*value);
}

std::optional<std::string> stringField(const nlohmann::json& command, std::string_view key) {
  const auto* value = field(command, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<bool> boolField(const nlohmann::json& command, std::string_view key) {
  const auto* value = field(command, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

std::optional<std::vector<std::string>> stringsField(const nlohmann::json& command, std::string_view key) {
  const auto* value = field(command, key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> strings;
  for (const auto& member : *value) {
    if (!member.is_string()) return std::nullopt;
    strings.push_back(member.get<std::string>());
  }
  return strings;
}

}  // namespace vistrelo
