#include "server/network/network_checks.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/crypto.h"
#include "server/network/connection.h"
#include "server/network/guards.h"

namespace vistrelo {
namespace {

using Kind = Parse::Kind;

const std::string postInput = "POST /input HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";  // 48 bytes

std::string getWith(std::string_view headerLines) { return "GET /x HTTP/1.1\r\n" + std::string(headerLines) + "\r\n"; }

std::string paddedHeadPrefix(std::size_t bodyLength) {
  return "POST /input HTTP/1.1\r\nContent-Length: " + std::to_string(bodyLength) + "\r\nX-Pad: ";
}

// The X-Pad value that makes a head of exactly headLength bytes, without the blank line.
std::string padding(std::size_t headLength, std::size_t bodyLength) {
  return std::string(headLength - paddedHeadPrefix(bodyLength).size(), 'p');
}

std::string headOfLength(std::size_t headLength, std::size_t bodyLength) {
  return paddedHeadPrefix(bodyLength) + padding(headLength, bodyLength);
}

bool parsesEveryCase() {
  return std::ranges::all_of(parseCases(), [](const ParseCase& c) {
    const Parse result = parseHTTP(c.input);
    return result.kind == c.kind && (c.kind != Kind::ok || result.req == c.req);
  });
}

bool parsesPipelinedBody() {
  std::string input = postInput + "GET /hello HTTP/1.1\r\n\r\n";
  auto first = parseHTTP(input);
  if (first.kind != Kind::ok || first.req.path != "/input" || first.req.used != 48) return false;
  auto second = parseHTTP(std::string_view(input).substr(first.req.used));
  return second.kind == Kind::ok && second.req.path == "/hello";
}

// Short decimals up to maxReq, leading zeros and all, and nothing else.
bool readsContentLengths() {
  const std::pair<std::optional<std::string_view>, std::optional<std::size_t>> cases[] = {
      {std::nullopt, 0},      {"16384", 16384},          {"0", 0},           {"000000042", 42},
      {"16385", std::nullopt}, {"-1", std::nullopt},      {"+5", std::nullopt}, {"5x", std::nullopt},
      {"", std::nullopt},      {" 5", std::nullopt},      {"0000000042", std::nullopt},
      {"0000000000", std::nullopt}, {"99999999999", std::nullopt},
  };
  return std::ranges::all_of(cases, [](const auto& c) { return contentLength(c.first) == c.second; });
}

bool knowsHeaderTokens() {
  const std::pair<std::string_view, bool> cases[] = {
      {"origin", true},         {"x-a_b.c", true},  {"Content-Length", true}, {"!#$%&'*+-.^_`|~09azAZ", true},
      {"origin ", false},       {std::string_view("origin\0", 7), false},      {"a b", false},
      {"", false},              {"a:b", false},     {"a\tb", false},          {"\xc3\xa9", false},
      {"(x)", false},
  };
  return std::ranges::all_of(cases, [](const auto& c) { return isToken(c.first) == c.second; });
}

// IPv6 addresses are grouped by their first eight bytes; anything else is its own key.
bool keysAddresses() {
  return ipKey("10.0.0.2") == "10.0.0.2" && ipKey("2001:db8:1:2::5") == ipKey("2001:db8:1:2:9::1") &&
         ipKey("2001:db8:1:2::5") == "20010db800010002" && ipKey("2001:db8:1:3::5") != ipKey("2001:db8:1:2::5") &&
         ipKey("").empty() && ipKey("not:an address") == "not:an address";
}

// Literal addresses, with a port or without, and .local names; nothing a DNS name could be
// rebound to.
bool guardsHosts() {
  const std::string_view accepted[] = {
      "10.0.0.2",      "10.0.0.2:8080",     "[fe80::1]", "[::1]:8080",          "[::1]:+080", "[FE80::ABCD]",
      "[::ffff:10.0.0.2]", "studio.local", "Studio.LOCAL", "studio.local:8080", "0.0.0.0:0",
      "255.255.255.255:65535", "a.local",
  };
  const std::string_view refused[] = {
      "example.com", "example.com:8080", "10.0.0.2.example.com", "10.0.0.2.nip.io:8080", "localhost",
      "localhost:8080", "", ".local", ".local:80", "10.0.0.2:x", "10.0.0.2:", "10.0.0.2:65536",
      "10.0.0.2:-1", "10.0.0.2:+", "10.0.0.2: 80", "[::1", "999.1.1.1", "10.0.0", "010.0.0.2", "::1",
      "fe80::1", "[::1]:", "[::1]x", "[::1]:80:80", "[10.0.0.2]", "[fe80::1%eth0]", "[]", "a:b.local",
      " 10.0.0.2", "10.0.0.2 ", std::string_view("10.0.0.2\0.evil", 14),
  };
  return std::ranges::all_of(accepted, [](std::string_view host) { return hostOK(host); }) &&
         std::ranges::none_of(refused, [](std::string_view host) { return hostOK(host); }) && !hostOK(std::nullopt);
}

// A good Host and no Origin header at all, not even an empty one.
bool guardsOrigins() {
  const std::pair<Req::Headers, bool> cases[] = {
      {{{"host", "10.0.0.2:8080"}}, true},
      {{{"host", "10.0.0.2"}, {"origin", "https://10.0.0.2"}}, false},
      {{{"host", "10.0.0.2"}, {"origin", ""}}, false},
      {{{"host", "example.com"}}, false},
      {{}, false},
  };
  return std::ranges::all_of(cases, [](const auto& c) { return requestAllowed(Req{.headers = c.first}) == c.second; });
}

// Only "Bearer " and a token whose hash is trusted, matched exactly, passes, and gives the hash
// of the device it is of; several devices, so a match on any of them must count.
bool matchesTokens() {
  const Devices trusted{{tHash("other-1"), "Tablet"}, {tHash("s3cret"), "Phone"}, {tHash("other-2"), "Laptop"}};
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"Bearer s3cret", tHash("s3cret")},
      {"Bearer other-2", tHash("other-2")},
      {"Bearer s3cret2", std::nullopt},
      {"Bearer S3cret", std::nullopt},
      {"s3cret", std::nullopt},
      {"Bearer ", std::nullopt},
      {"bearer s3cret", std::nullopt},
      {"Bearer  s3cret", std::nullopt},
      {"Bearer s3cret ", std::nullopt},
      {"Bearer " + tHash("s3cret"), std::nullopt},  // compared with the hash, never the token
      {std::nullopt, std::nullopt},
  };
  return std::ranges::all_of(cases, [&](const auto& c) { return trustedDevice(c.first, trusted) == c.second; }) &&
         !trustedDevice("Bearer s3cret", {}) && trustedDevice("Bearer ", {{tHash(""), "Odd"}});
}

}  // namespace

std::vector<ParseCase> parseCases() {
  const std::size_t largestBody = maxReq - 100 - 4;
  return {
      {"get with query, host and bearer",
       "GET /hello?x=1 HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nAuthorization:   Bearer tok1\t\r\n\r\n",
       Kind::ok,
       {.method = "GET",
        .path = "/hello",
        .headers = {{"host", "10.0.0.2:8080"}, {"authorization", "Bearer tok1"}},
        .used = 79}},
      {"post with body", postInput, Kind::ok,
       {.method = "POST", .path = "/input", .headers = {{"content-length", "5"}}, .body = "hello", .used = 48}},
      {"body two bytes short", postInput.substr(0, 46), Kind::need},
      {"ends inside the request line", "GET /hel", Kind::need},
      {"empty input", "", Kind::need},
      {"one space between the request line's words", "GET /x HTTP/1.1\r\n\r\n", Kind::ok,
       {.method = "GET", .path = "/x", .used = 19}},
      {"space before the method", " GET /x HTTP/1.1\r\n\r\n", Kind::bad},
      {"two spaces before the target", "GET  /x HTTP/1.1\r\n\r\n", Kind::bad},
      {"two spaces before the version", "GET /x  HTTP/1.1\r\n\r\n", Kind::bad},
      {"space after the version", "GET /x HTTP/1.1 \r\n\r\n", Kind::bad},
      {"runs of spaces everywhere", "  GET  /x   HTTP/1.1 \r\n\r\n", Kind::bad},
      {"tab between the words", "GET\t/x\tHTTP/1.1\r\n\r\n", Kind::bad},
      {"tab after the version", "GET /x HTTP/1.1\t\r\n\r\n", Kind::bad},
      {"space where the target should be", "GET  HTTP/1.1\r\n\r\n", Kind::bad},
      {"method alone", "GET\r\n\r\n", Kind::bad},
      {"method kept as sent", "get /hello HTTP/1.1\r\n\r\n", Kind::ok, {.method = "get", .path = "/hello", .used = 23}},
      {"target that is only a query", "GET ?a=b HTTP/1.1\r\n\r\n", Kind::ok, {.method = "GET", .path = "", .used = 21}},
      {"HTTP/1.0", "GET /x HTTP/1.0\r\n\r\n", Kind::ok,
       {.method = "GET", .path = "/x", .version = Req::Version::http10, .used = 19}},
      {"no version", "GET /x\r\n\r\n", Kind::bad},
      {"version 1.2", "GET /x HTTP/1.2\r\n\r\n", Kind::bad},
      {"version 2.0", "GET /x HTTP/2.0\r\n\r\n", Kind::bad},
      {"version in lower case", "GET /x http/1.1\r\n\r\n", Kind::bad},
      {"a word after the version", "GET /x HTTP/1.1 x\r\n\r\n", Kind::bad},
      {"blank line only", "\r\n\r\n", Kind::bad},
      {"bare LF in the request line", "GET / HTTP/1.1\nHost: a\r\n\r\n", Kind::bad},
      {"bare CR in a header value", getWith("X:\rb\r\n"), Kind::bad},
      {"bare LF in a header value", getWith("X: a\nb\r\n"), Kind::bad},
      {"NUL in a header value", getWith(std::string{"X: a\0b\r\n", 8}), Kind::bad},
      {"NUL in a line without a colon", getWith(std::string{"a\0b\r\n", 5}), Kind::bad},
      {"NUL in the target", std::string{"GET /a\0b HTTP/1.1\r\n\r\n", 21}, Kind::bad},
      {"space before the colon", getWith("Origin : x\r\n"), Kind::bad},
      {"NUL in a header name", getWith(std::string{"Ori\0gin: x\r\n", 12}), Kind::bad},
      {"byte of 128 or more in a name", getWith("\xc3\x9cnit: x\r\n"), Kind::bad},
      {"empty header name", getWith(": x\r\n"), Kind::bad},
      {"continuation line with a colon", getWith("X-A: 1\r\n folded: 2\r\n"), Kind::bad},
      {"obsolete folded line", getWith("X-A: 1\r\n 2\r\n"), Kind::bad},
      {"obsolete folded line after a tab", getWith("X-A: 1\r\n\t2\r\n"), Kind::bad},
      {"white space before the first header", getWith(" X-A: 1\r\n"), Kind::bad},
      {"line without a colon is skipped", getWith("junk\r\nX-A: 1\r\n"), Kind::ok,
       {.method = "GET", .path = "/x", .headers = {{"x-a", "1"}}, .used = 33}},
      {"names lower-cased, later value wins", getWith("X-A: 1\r\nx-A: 2\r\nE:\r\n"), Kind::ok,
       {.method = "GET", .path = "/x", .headers = {{"x-a", "2"}, {"e", ""}}, .used = 39}},
      {"value trimmed of Unicode space separators",
       getWith("X-A: \t\xc2\xa0v \xe2\x80\x83 a\xe3\x80\x80 \r\nX-B: caf\xc3\xa9\r\n"), Kind::ok,
       {.method = "GET", .path = "/x", .headers = {{"x-a", "v \xe2\x80\x83 a"}, {"x-b", "caf\xc3\xa9"}}, .used = 52}},
      {"invalid UTF-8 byte", getWith("X-A: \xff\r\n"), Kind::bad},
      {"overlong UTF-8", getWith("X-A: \xc0\xaf\r\n"), Kind::bad},
      {"UTF-8 surrogate", getWith("X-A: \xed\xa0\x80\r\n"), Kind::bad},
      {"truncated UTF-8 at the end of the head", "GET /x\xe2\x82\r\n\r\n", Kind::bad},
      {"invalid UTF-8 in the body is not judged", "POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\n\xff", Kind::ok,
       {.method = "POST", .path = "/", .headers = {{"content-length", "1"}}, .body = "\xff", .used = 39}},
      {"duplicate content length", getWith("Content-Length: 1\r\ncontent-length: 1\r\n") + "ab", Kind::bad},
      {"content length too large", getWith("Content-Length: 17000\r\n"), Kind::bad},
      {"content length not a number", getWith("Content-Length: x\r\n"), Kind::bad},
      {"content length beyond 64 bits", getWith("Content-Length: 9223372036854775807\r\n"), Kind::bad},
      {"content length of maxReq", getWith("Content-Length: 16384\r\n"), Kind::bad},
      {"content length trimmed, leading zeros", getWith("CONTENT-LENGTH:  002 \r\n") + "ab", Kind::ok,
       {.method = "GET", .path = "/x", .headers = {{"content-length", "002"}}, .body = "ab", .used = 44}},
      {"chunked body", getWith("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n", Kind::unsupported},
      {"any transfer coding", getWith("transfer-encoding: identity\r\n"), Kind::unsupported},
      {"transfer coding beside a length", getWith("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"),
       Kind::unsupported},
      {"transfer coding in a malformed head", getWith("Transfer-Encoding: chunked\r\nA : b\r\n"), Kind::bad},
      {"largest body", headOfLength(100, largestBody) + "\r\n\r\n" + std::string(largestBody, 'b'), Kind::ok,
       {.method = "POST",
        .path = "/input",
        .headers = {{"content-length", std::to_string(largestBody)}, {"x-pad", padding(100, largestBody)}},
        .body = std::string(largestBody, 'b'),
        .used = maxReq}},
      {"one byte over the largest body",
       headOfLength(100, largestBody + 1) + "\r\n\r\n" + std::string(largestBody + 1, 'b'), Kind::bad},
      {"head of 20000 bytes", headOfLength(20000, 0) + "\r\n\r\n", Kind::bad},
      {"maxReq bytes without a blank line", std::string(maxReq, 'a'), Kind::need},
      {"maxReq + 1 bytes without a blank line", std::string(maxReq + 1, 'a'), Kind::bad},
  };
}

std::vector<Check> coreChecks() {
  return {
      {"parse requests", parsesEveryCase},
      {"parse pipelined body", parsesPipelinedBody},
      {"content lengths", readsContentLengths},
      {"header tokens", knowsHeaderTokens},
      {"address keys", keysAddresses},
      {"host guard", guardsHosts},
      {"origin guard", guardsOrigins},
      {"token match", matchesTokens},
  };
}

}  // namespace vistrelo
