#pragma once
// Incremental HTTP/1.1 request parsing: a pure function over the bytes received so far. With no
// proxy in front to trust, it frames strictly (RFC 9112): a head it cannot read one way only is
// refused rather than guessed at.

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
  /// The two versions served; a request line with any other is refused.
  enum class Version { http10, http11 };

  std::string method;
  std::string path;  // without the query
  Version version = Version::http11;
  Headers headers;  // lower-case name to trimmed value
  std::string body;
  std::size_t used = 0;  // input bytes taken: head, blank line and body

  /// The value of a header by its lower-case name, or none.
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const;

  friend bool operator==(const Req&, const Req&) = default;
};

/// The parser's result: a complete request, a need for more bytes, or a refusal: bad for a
/// malformed request, unsupported for a body framed by Transfer-Encoding, which this server does
/// not decode (answered 501). Both are final: more bytes cannot change them.
struct Parse {
  enum class Kind { ok, need, bad, unsupported };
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
