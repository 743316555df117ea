#include "base/permissions.h"

#include "base/status_line.h"

namespace vistrelo {

Unexpected<Problem> notGranted(Permission which, std::string cause) {
  return failure(which == Permission::Screen ? lines::screenMissing() : lines::inputMissing(), std::move(cause));
}

Permissions neitherGranted(const std::string& cause) {
  return {.screen = notGranted(Permission::Screen, cause), .input = notGranted(Permission::Input, cause)};
}

}  // namespace vistrelo
