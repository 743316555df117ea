#include "base/trust_files.h"

#include <nlohmann/json.hpp>

#include "base/hex.h"
#include "base/json_text.h"
#include "base/read_file.h"

namespace vistrelo {
namespace {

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
  const auto text = readFile(file);
  if (!text) return {};
  auto devices = decodeDevices(*text);
  if (std::erase_if(devices, [](const auto& member) { return !isHex(member.first, 64); }) > 0) {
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
  return serialized(nlohmann::json(devices));
}

}  // namespace vistrelo
