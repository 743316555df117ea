#pragma once
// An answer of the server as the fuzz targets that speak HTTP to it read one: checked first to
// be framed as every answer must be, whatever was asked.

#include <string>

#include "tests/fuzz/fuzz_check.h"

namespace vistrelo {

struct Answer {
  int status = 0;
  bool closes = false;  // Connection: close, else keep-alive
  std::string body;
};

/// The status, the Connection header and the body of one whole answer: a status line, a
/// Content-Length that counts the body exactly, and one Connection header, close or keep-alive.
inline Answer checkedAnswer(const std::string& message) {
  FUZZ_CHECK(message.starts_with("HTTP/1.1 ") && message.size() > 12);
  const std::size_t headEnd = message.find("\r\n\r\n");
  FUZZ_CHECK(headEnd != std::string::npos);
  const std::string head = message.substr(0, headEnd + 2);
  const std::size_t length = head.find("\r\nContent-Length: ");
  FUZZ_CHECK(length != std::string::npos);
  FUZZ_CHECK(std::stoul(head.substr(length + 18)) == message.size() - headEnd - 4);
  const bool closes = head.find("\r\nConnection: close\r\n") != std::string::npos;
  FUZZ_CHECK(closes != (head.find("\r\nConnection: keep-alive\r\n") != std::string::npos));
  return {std::stoi(message.substr(9, 3)), closes, message.substr(headEnd + 4)};
}

}  // namespace vistrelo
