#include "server/backend/linux/lid_state.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace vistrelo {

bool lidStateClosed(std::string_view text) {
  std::istringstream words{std::string(text)};
  std::string label, state, more;
  return words >> label >> state && label == "state:" && state == "closed" && !(words >> more);
}

std::filesystem::path lidFolder() {
  const char* folder = std::getenv("VISTRELO_LID_FOLDER");
  return folder && *folder ? folder : "/proc/acpi/button/lid";
}

bool lidClosed(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::ifstream file(entry.path() / "state");
    std::stringstream text;
    text << file.rdbuf();
    if (lidStateClosed(text.str())) return true;
  }
  return false;
}

}  // namespace vistrelo
