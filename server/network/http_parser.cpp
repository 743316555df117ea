#include "server/network/http_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vistrelo {
namespace {

constexpr std::string_view lineEnd = "\r\n";
constexpr std::string_view headEnd = "\r\n\r\n";

constexpr std::array<bool, 256> tokenTable = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (char c : std::string_view{"!#$%&'*+-.^_`|~"}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isTokenByte(char c) { return tokenTable[static_cast<unsigned char>(c)]; }

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool allASCII8(const unsigned char* bytes) {
  std::uint64_t eight = 0;
  std::memcpy(&eight, bytes, sizeof eight);
  return (eight & 0x8080808080808080u) == 0;
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUTF8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // Heads are nearly all ASCII: skip eight such bytes at a time.
    if (size - i >= 8 && allASCII8(bytes + i)) {
      i += 8;
      continue;
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (size - i <= extra) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (std::size_t k = 2; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return true;
}

// The length of the tab or Unicode space separator (general category Zs) that starts at the
// front of text, or 0.
std::size_t leadingSpace(std::string_view text) {
  if (text.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) == ' ' || byte(0) == '\t') return 1;
  if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0) return 2;  // U+00A0
  if (text.size() < 3 || (byte(0) & 0xF0) != 0xE0) return 0;
  const std::uint32_t c = (byte(0) & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu);
  const bool zs = c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
                  c == 0x3000;
  return zs ? 3 : 0;
}

// Same as leadingSpace, at the back of valid UTF-8 text.
std::size_t trailingSpace(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && text.size() - start < 3 &&
         (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start > 0) --start;
  const std::string_view last = text.substr(start);
  return leadingSpace(last) == last.size() ? last.size() : 0;
}

std::string_view trim(std::string_view text) {
  while (std::size_t n = leadingSpace(text)) text.remove_prefix(n);
  while (std::size_t n = trailingSpace(text)) text.remove_suffix(n);
  return text;
}

// The text up to the first space, taken from line with that space; all of line when it has none.
std::string_view takeWord(std::string_view& line) {
  const std::size_t space = std::min(line.find(' '), line.size());
  const std::string_view word = line.substr(0, space);
  line.remove_prefix(std::min(space + 1, line.size()));
  return word;
}

std::optional<Req::Version> version(std::string_view text) {
  if (text == "HTTP/1.1") return Req::Version::http11;
  if (text == "HTTP/1.0") return Req::Version::http10;
  return std::nullopt;
}

// Method, target and version, one space between each and none around them (RFC 9112, 3): a
// line spaced any other way is refused, as readers disagree on where its words are.
bool parseRequestLine(std::string_view line, Req& req) {
  const std::string_view method = takeWord(line);
  const std::string_view target = takeWord(line);
  const auto known = version(line);
  if (method.empty() || target.empty() || !known) return false;
  req.method = method;
  req.path = target.substr(0, std::min(target.find('?'), target.size()));
  req.version = *known;
  return true;
}

bool parseHeaderLine(std::string_view line, Req& req) {
  // A line folded onto the one before it (obsolete) could be read as either of two headers.
  if (line.starts_with(' ') || line.starts_with('\t')) return false;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return true;
  const std::string_view rawName = line.substr(0, colon);
  if (!isToken(rawName)) return false;
  std::string name(rawName.size(), '\0');
  for (std::size_t i = 0; i < rawName.size(); ++i) name[i] = lowerASCII(rawName[i]);
  const std::string_view value = trim(line.substr(colon + 1));
  if (name == "content-length") {
    return req.headers.try_emplace(std::move(name), value).second;
  }
  req.headers.insert_or_assign(std::move(name), std::string{value});
  return true;
}

// A CR or LF that does not end a line, or a NUL, ends a line for some readers and not for
// others, and no header value may hold one (RFC 9110, 5.5).
bool cleanLine(std::string_view line) {
  return line.find_first_of(std::string_view{"\r\n\0", 3}) == std::string_view::npos;
}

bool parseHead(std::string_view head, Req& req) {
  if (!validUTF8(head)) return false;
  std::size_t end = std::min(head.find(lineEnd), head.size());
  if (!cleanLine(head.substr(0, end)) || !parseRequestLine(head.substr(0, end), req)) return false;
  while (end < head.size()) {
    head.remove_prefix(end + lineEnd.size());
    end = std::min(head.find(lineEnd), head.size());
    if (!cleanLine(head.substr(0, end)) || !parseHeaderLine(head.substr(0, end), req)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> Req::header(std::string_view name) const {
  const auto found = headers.find(name);
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

Parse parseHTTP(std::string_view input) {
  // A blank line that ends past maxReq can only give bad, so the scan stops there.
  const std::size_t headLength = input.substr(0, maxReq).find(headEnd);
  if (headLength == std::string_view::npos) {
    return {input.size() <= maxReq ? Parse::Kind::need : Parse::Kind::bad, {}};
  }
  Req req;
  if (!parseHead(input.substr(0, headLength), req)) return {Parse::Kind::bad, {}};
  // Read as if it were not there, a chunked body would be taken for the next request.
  if (req.header("transfer-encoding")) return {Parse::Kind::unsupported, {}};
  const std::optional<std::size_t> bodyLength = contentLength(req.header("content-length"));
  const std::size_t bodyStart = headLength + headEnd.size();
  if (!bodyLength || bodyStart + *bodyLength > maxReq) return {Parse::Kind::bad, {}};
  if (input.size() < bodyStart + *bodyLength) return {Parse::Kind::need, {}};
  req.body = input.substr(bodyStart, *bodyLength);
  req.used = bodyStart + *bodyLength;
  return {Parse::Kind::ok, std::move(req)};
}

std::optional<std::size_t> contentLength(std::optional<std::string_view> text) {
  if (!text) return 0;
  if (text->empty() || text->size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  if (value > maxReq) return std::nullopt;
  return value;
}

bool isToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isTokenByte(c)) return false;
  }
  return true;
}

}  // namespace vistrelo
