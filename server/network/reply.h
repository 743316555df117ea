#pragma once
// What a handler answers. Handlers never write: the connection frames and sends the reply, then
// reads on or closes, so one file alone reads and writes the socket.

#include <string>

#include <nlohmann/json.hpp>

namespace vistrelo {

/// An ordinary response, or the word that the connection becomes a stream.
struct Reply {
  int code = 204;
  std::string contentType = "text/plain";
  std::string body;
  bool close = false;   // the connection ends after this response
  bool stream = false;  // the connection is handed to the stream, which writes from then on
};

/// The object, compact, as application/json.
[[nodiscard]] Reply jsonReply(int code, const nlohmann::json& object);

/// A JSON error body: one member "error" with a short word.
[[nodiscard]] inline Reply errorReply(int code, const char* word) { return jsonReply(code, {{"error", word}}); }

}  // namespace vistrelo
