#pragma once
// Incremental HTTP/1.1 request parsing: a pure function over the bytes received so far.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vistrelo {

/// Largest accepted request head plus body, and the largest single read.
inline constexpr std::size_t maxReq = 16384;

/// One parsed request.
struct Req {
  using Headers = std::map<std::string, std::string, std::less<>>;

  std::string method;
  std::string path;  // without the query
  Headers headers;  // lower-case name to trimmed value
  std::string body;
  std::size_t used = 0;  // input bytes taken: head, blank line and body

  /// The value of a header by its lower-case name, or none.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;

  friend bool operator==(const Req&, const Req&) = default;
};

/// The parser's result: a complete request, a need for more bytes, or a refusal.
struct Parse {
  enum class Kind { ok, need, bad };
  Kind kind = Kind::need;
  Req req;  // filled when kind is ok
};

/// The first request at the start of input, a need for more bytes, or a refusal.
[[nodiscard]] Parse parseHTTP(std::string_view input);

/// A Content-Length value: none in gives 0; an unacceptable text gives none.
[[nodiscard]] std::optional<std::size_t> contentLength(std::optional<std::string_view> text);

/// Whether the text is a valid HTTP header name.
[[nodiscard]] bool isToken(std::string_view text);

}  // namespace vistrelo
