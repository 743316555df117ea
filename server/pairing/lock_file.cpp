#include "server/pairing/lock_file.h"

#include <nlohmann/json.hpp>

#include "base/json_text.h"
#include "base/read_file.h"

namespace vistrelo {

namespace {

using nlohmann::json;

std::optional<Fail> decodeEntry(const json& value) {
  if (!value.is_object()) return std::nullopt;
  auto ts = value.find("ts");
  auto until = value.find("until");
  if (ts == value.end() || until == value.end() || !ts->is_array() || !until->is_number()) {
    return std::nullopt;
  }
  Fail fail{.until = until->get<double>()};
  for (const auto& t : *ts) {
    if (!t.is_number()) return std::nullopt;
    fail.ts.push_back(t.get<double>());
  }
  return fail;
}

}  // namespace

std::string encodeLock(const Fails& fails) {
  json object = json::object();
  for (const auto& [key, fail] : fails) object[key] = {{"ts", fail.ts}, {"until", fail.until}};
  return serialized(object);
}

std::optional<Fails> decodeLock(std::string_view text) {
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  Fails fails;
  for (const auto& [key, value] : parsed.items()) {
    auto fail = decodeEntry(value);
    if (!fail) return std::nullopt;
    fails.emplace(key, std::move(*fail));
  }
  return fails;
}

std::optional<Fails> loadLock(const DataFolder& folder) {
  auto text = readFile(folder.lockFile());
  if (!text) return std::nullopt;
  return decodeLock(*text);
}

void saveLock(const DataFolder& folder, Fails& fails, double now) {
  (void)makeDataDir(folder);  // the server checked the folder at start
  fails = capFails(std::move(fails), now);
  (void)writeSecure(encodeLock(fails), folder.lockFile());
}

}  // namespace vistrelo
