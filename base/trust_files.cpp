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

// The file's members and whether the key filter dropped any.
[[nodiscard]] std::pair<Devices, bool> filteredDevices(const std::filesystem::path& file) {
  const auto text = readFile(file);
  if (!text) return {};
  auto devices = decodeDevices(*text);
  const bool dropped =
      std::erase_if(devices, [](const auto& member) { return !isHex(member.first, 64); }) > 0;
  return {std::move(devices), dropped};
}

}  // namespace

Devices readDevices(const std::filesystem::path& file) { return filteredDevices(file).first; }

Devices loadDevices(const std::filesystem::path& file) {
  auto [devices, dropped] = filteredDevices(file);
  if (dropped) (void)writeSecure(encodeDevices(devices), file);
  return devices;
}

std::optional<Devices> changeDevices(const DataFolder& folder, const std::function<void(Devices& trusted)>& change) {
  (void)makeDataDir(folder);  // the writes below fail and say so when it is not there
  const FolderLock lock(folder.dir);
  auto trusted = loadDevices(folder.trustFile());
  change(trusted);
  const auto knownBefore = readFile(folder.knownFile());
  auto known = loadDevices(folder.knownFile());
  for (const auto& [hash, name] : trusted) known.insert_or_assign(hash, name);
  if (!writeSecure(encodeDevices(known), folder.knownFile())) return std::nullopt;
  if (writeSecure(encodeDevices(trusted), folder.trustFile())) return trusted;
  // Nothing half done: known.json goes back to what it was.
  if (knownBefore) {
    (void)writeSecure(*knownBefore, folder.knownFile());
  } else {
    std::error_code ignored;
    std::filesystem::remove(folder.knownFile(), ignored);
  }
  return std::nullopt;
}

std::string encodeDevices(const Devices& devices) {
  return serialized(nlohmann::json(devices));
}

}  // namespace vistrelo
