#include "base/user_folders.h"

#include <pwd.h>
#include <unistd.h>

namespace vistrelo {
namespace {

std::filesystem::path homeFolder(const Environment& environment) {
  if (auto home = environment("HOME"); home && !home->empty()) return *home;
  if (const passwd* user = getpwuid(getuid())) return user->pw_dir;
  return ".";
}

std::filesystem::path xdgFolder(const Environment& environment, const char* variable,
                                const std::filesystem::path& fallback) {
  const auto value = environment(variable);
  return value && value->starts_with('/') ? std::filesystem::path(*value) : fallback;
}

}  // namespace

UserFolders userFolders(const Environment& environment) {
  const auto home = homeFolder(environment);
  return {
      .home = home,
      .data = {xdgFolder(environment, "XDG_DATA_HOME", home / ".local/share") / "vistrelo"},
      .logFile = xdgFolder(environment, "XDG_STATE_HOME", home / ".local/state") / "vistrelo/vistrelo.log",
      .cache = xdgFolder(environment, "XDG_CACHE_HOME", home / ".cache") / "vistrelo",
      .runtime = xdgFolder(environment, "XDG_RUNTIME_DIR", {}),
  };
}

}  // namespace vistrelo
