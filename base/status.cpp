#include "base/status.h"

#include <cstdio>
#include <string>

namespace vistrelo {

void say(std::string_view line) {
  std::string whole{line};
  whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), stdout);
}

}  // namespace vistrelo
