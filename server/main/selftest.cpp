#include "server/main/selftest.h"

#include <string>

#include "base/status.h"
#include "base/status_line.h"

namespace vistrelo {

int selftest(const std::vector<std::vector<Check>>& groups) {
  int line = 0;
  for (const auto& group : groups) {
    for (const auto& check : group) {
      ++line;
      if (!check.passes()) {
        say(lines::selftestFail(line, check.label));
        return 1;
      }
    }
  }
  say(lines::selftestOk());
  return 0;
}

}  // namespace vistrelo
