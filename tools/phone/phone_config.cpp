#include "tools/phone/phone_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include <nlohmann/json.hpp>

namespace vistrelo::phone {

namespace {

using nlohmann::json;

std::filesystem::path serversFile(const std::filesystem::path& folder) { return folder / "servers.json"; }

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::filesystem::path configFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg == '/') return std::filesystem::path(xdg) / "vistrelo-phone";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::filesystem::path(home) / ".config" / "vistrelo-phone";
  return {};
}

Servers loadServers(const std::filesystem::path& folder) {
  std::ifstream file(serversFile(folder), std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  json parsed = json::parse(text, nullptr, false);
  Servers servers;
  if (!parsed.is_object()) return servers;
  for (const auto& [key, value] : parsed.items()) {
    if (!value.is_object() || !value.value("f", json()).is_string() || !value.value("token", json()).is_string()) {
      continue;
    }
    servers[key] = Pin{value["f"].get<std::string>(), value["token"].get<std::string>()};
  }
  return servers;
}

bool saveServers(const std::filesystem::path& folder, const Servers& servers) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (::chmod(folder.c_str(), 0700) != 0) return false;
  json object = json::object();
  for (const auto& [key, pin] : servers) object[key] = {{"f", pin.fingerprint}, {"token", pin.token}};
  std::string bytes = object.dump(-1, ' ', false, json::error_handler_t::replace);
  std::filesystem::path file = serversFile(folder);
  std::filesystem::path temporary = file.string() + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
  written = ::close(fd) == 0 && written;
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace vistrelo::phone
