#include "server/pairing/location.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vistrelo {

namespace {

void appendFixed3(std::string& out, double value) {
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
  if (error == std::errc{}) out.append(digits, end);
}

}  // namespace


std::optional<std::pair<double, double>> parseLoc(const nlohmann::json& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  auto latitude = num(value[0]);
  auto longitude = num(value[1]);
  if (!latitude || !longitude || std::abs(*latitude) > 90 || std::abs(*longitude) > 180) {
    return std::nullopt;
  }
  return std::pair{*latitude, *longitude};
}

std::string locationText(const std::optional<std::pair<double, double>>& location) {
  if (!location) return "- -";
  std::string text;
  appendFixed3(text, location->first);
  text += ' ';
  appendFixed3(text, location->second);
  return text;
}

}  // namespace vistrelo
