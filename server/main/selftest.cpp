#include "server/main/selftest.h"

#include <string>

#include "base/status.h"

namespace vistrelo {

int selftest(const std::vector<std::vector<Check>>& groups) {
  int line = 0;
  for (const auto& group : groups) {
    for (const auto& check : group) {
      ++line;
      if (!check.passes()) {
        say("selftest FAIL (line " + std::to_string(line) + ") " + check.label);
        return 1;
      }
    }
  }
  say("selftest ok");
  return 0;
}

}  // namespace vistrelo
