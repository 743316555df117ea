#include "server/network/reply.h"

#include "base/json_text.h"

namespace vistrelo {

Reply jsonReply(int code, const nlohmann::json& object) {
  return {.code = code, .contentType = "application/json", .body = serialized(object)};
}

}  // namespace vistrelo
