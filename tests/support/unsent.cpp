#include "tests/support/unsent.h"

#include <cstdio>
#include <string>

namespace vistrelo::test {

std::vector<long> unsentFrom(std::uint16_t port) {
  auto command = "ss -tinH state established '( sport = :" + std::to_string(port) + " )'";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  // With -i each connection's line has one of details below it, indented by a tab, which leaves
  // notsent out while nothing is unsent.
  std::vector<long> unsent;
  for (std::size_t line = 0; line < text.size();) {
    auto end = text.find('\n', line);
    if (end == std::string::npos) end = text.size();
    auto details = text.substr(line, end - line);
    line = end + 1;
    if (!details.starts_with('\t')) continue;
    auto at = details.find("notsent:");
    unsent.push_back(at == std::string::npos ? 0 : std::stol(details.substr(at + 8)));
  }
  return unsent;
}

}  // namespace vistrelo::test
