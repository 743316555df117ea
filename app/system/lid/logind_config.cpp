#include "app/system/lid/logind_config.h"

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <system_error>

#include "base/data_folder.h"

namespace vistrelo {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t\r") - start + 1);
}

std::string textOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The drop-ins logind reads, by file name; a later folder of this list replaces a same-named file.
std::map<std::string, std::filesystem::path> dropIns(const std::filesystem::path& root) {
  std::map<std::string, std::filesystem::path> files;
  for (const char* folder : {"usr/lib/systemd/logind.conf.d", "usr/local/lib/systemd/logind.conf.d",
                             "run/systemd/logind.conf.d", "etc/systemd/logind.conf.d"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root / folder, error)) {
      if (entry.path().extension() == ".conf") files[entry.path().filename().string()] = entry.path();
    }
  }
  return files;
}

}  // namespace

std::optional<std::string> handleLidSwitchIn(std::string_view text) {
  std::optional<std::string> value;
  bool inLogin = false;
  std::istringstream lines{std::string(text)};
  for (std::string raw; std::getline(lines, raw);) {
    const auto line = trimmed(raw);
    if (line.starts_with('[')) inLogin = line == "[Login]";
    const auto equals = line.find('=');
    if (inLogin && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == "HandleLidSwitch") {
      value = std::string(trimmed(line.substr(equals + 1)));
    }
  }
  return value;
}

bool lidSwitchIgnored(const std::filesystem::path& root) {
  auto value = handleLidSwitchIn(textOf(root / "etc/systemd/logind.conf"));
  for (const auto& [name, file] : dropIns(root)) {
    if (auto later = handleLidSwitchIn(textOf(file))) value = std::move(later);
  }
  return value == "ignore";
}

std::filesystem::path dropInFile(const std::filesystem::path& root) {
  return root / "etc/systemd/logind.conf.d/90-vistrelo-lid.conf";
}

std::string dropInText() {
  return "# Written by vistrelo-lid for Vistrelo's closed-lid access: the computer keeps running\n"
         "# with its lid closed. Turn closed-lid access off in Vistrelo to remove it.\n"
         "[Login]\n"
         "HandleLidSwitch=ignore\n"
         "HandleLidSwitchExternalPower=ignore\n"
         "HandleLidSwitchDocked=ignore\n";
}

bool setLidSwitchIgnored(const std::filesystem::path& root, bool on) {
  const auto file = dropInFile(root);
  std::error_code error;
  if (on) {
    std::filesystem::create_directories(file.parent_path(), error);
    if (!writeSecure(dropInText(), file)) return false;
    std::filesystem::permissions(file, std::filesystem::perms(0644), error);  // logind reads it as root, others may look
  } else {
    std::filesystem::remove(file, error);
    if (error) return false;
  }
  return true;
}

}  // namespace vistrelo
