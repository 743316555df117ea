#include "server/pairing/trust_store.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

namespace vistrelo {
namespace {

[[nodiscard]] bool isTokenHash(const std::string& key) {
  return key.size() == 64 && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

[[nodiscard]] std::optional<std::string> readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The file's members before the key filter; empty unless it is an object of strings only.
[[nodiscard]] Devices decodeDevices(const std::string& text) {
  const auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return {};
  Devices devices;
  for (const auto& [key, name] : value.items()) {
    if (!name.is_string()) return {};
    devices.emplace(key, name.get<std::string>());
  }
  return devices;
}

}  // namespace

Devices loadDevices(const std::filesystem::path& file) {
  const auto text = readWhole(file);
  if (!text) return {};
  auto devices = decodeDevices(*text);
  if (std::erase_if(devices, [](const auto& member) { return !isTokenHash(member.first); }) > 0) {
    (void)writeSecure(encodeDevices(devices), file);
  }
  return devices;
}

void saveDevices(const DataFolder& folder, const Devices& trusted) {
  makeDataDir(folder);
  const FolderLock lock(folder.dir);
  auto known = loadDevices(folder.knownFile());
  for (const auto& [hash, name] : trusted) known.insert_or_assign(hash, name);
  (void)writeSecure(encodeDevices(trusted), folder.trustFile());
  (void)writeSecure(encodeDevices(known), folder.knownFile());
}

std::string encodeDevices(const Devices& devices) {
  return nlohmann::json(devices).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vistrelo
