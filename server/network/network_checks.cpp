#include "server/network/network_checks.h"

#include "base/crypto.h"
#include "base/hex.h"
#include "server/network/connection.h"
#include "server/network/guards.h"
#include "server/network/http_parser.h"

namespace vistrelo {
namespace {

bool parsesHello() {
  auto parse = parseHTTP("GET /hello?x=1 HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nAuthorization: Bearer abc\r\n\r\n");
  return parse.kind == Parse::Kind::ok && parse.req.method == "GET" && parse.req.path == "/hello" &&
         parse.req.header("host") == "10.0.0.2:8080" && parse.req.header("authorization") == "Bearer abc";
}

bool parsesPipelinedBody() {
  std::string input = "POST /input HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /hello HTTP/1.1\r\n\r\n";
  auto first = parseHTTP(input);
  if (first.kind != Parse::Kind::ok || first.req.body != "hello" || first.req.used != 48) return false;
  auto second = parseHTTP(std::string_view(input).substr(first.req.used));
  return second.kind == Parse::Kind::ok && second.req.path == "/hello";
}

bool refusesBadHeads() {
  return parseHTTP("GET / HTTP/1.1\r\nOrigin : x\r\n\r\n").kind == Parse::Kind::bad &&
         parseHTTP("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nx").kind == Parse::Kind::bad &&
         parseHTTP("\r\n\r\n").kind == Parse::Kind::bad &&
         parseHTTP(std::string(maxReq, 'a')).kind == Parse::Kind::need &&
         parseHTTP(std::string(maxReq + 1, 'a')).kind == Parse::Kind::bad;
}

bool checksTokensAndLengths() {
  return isToken("x-a_b.c") && !isToken("a b") && !isToken("") && contentLength(std::nullopt) == 0u &&
         contentLength("16384") == 16384u && !contentLength("16385") && !contentLength("+5") &&
         !contentLength("0000000000");
}

// IPv6 addresses are grouped by their first eight bytes; anything else is its own key.
bool keysAddresses() {
  return ipKey("10.0.0.2") == "10.0.0.2" && ipKey("2001:db8:1:2::5") == ipKey("2001:db8:1:2:9::1") &&
         ipKey("2001:db8:1:2::5") == "20010db800010002" && ipKey("2001:db8:1:3::5") != ipKey("2001:db8:1:2::5") &&
         ipKey("").empty() && ipKey("not:an address") == "not:an address";
}

bool guardsHosts() {
  return hostOK("10.0.0.2:8080") && hostOK("[::1]:8080") && hostOK("Studio.local") && !hostOK("localhost") &&
         !hostOK("example.com") && !hostOK("::1") && !hostOK("[::1]:") && !hostOK("999.1.1.1") &&
         !hostOK(std::nullopt);
}

bool guardsOrigins() {
  Req allowed;
  allowed.headers = {{"host", "10.0.0.2:8080"}};
  Req withOrigin = allowed;
  withOrigin.headers["origin"] = "";
  return requestAllowed(allowed) && !requestAllowed(withOrigin) && !requestAllowed(Req{});
}

bool hashesTokens() {
  return tHash("abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
}

bool matchesTokens() {
  Devices trusted{{tHash("secret"), "Phone"}};
  return trustedDevice("Bearer secret", trusted) && !trustedDevice("Bearer other", trusted) &&
         !trustedDevice("secret", trusted) && !trustedDevice("Bearer ", trusted) && !trustedDevice(std::nullopt, trusted);
}

bool comparesInConstantTime() { return ctEq("ab", "ab") && !ctEq("ab", "ac") && !ctEq("ab", "abc") && ctEq("", ""); }

bool checksHex() {
  return isHex(std::string(64, 'a'), 64) && !isHex(std::string(64, 'A'), 64) && !isHex(std::string(63, 'a'), 64) &&
         hexString("0aFF") == std::string("\x0a\xff") && !hexString("abc") && !hexString("zz") &&
         hex(std::string_view("\x00\x0f\xff", 3)) == "000fff";
}

}  // namespace

std::vector<Check> coreChecks() {
  return {
      {"parse request", parsesHello},
      {"parse pipelined body", parsesPipelinedBody},
      {"refuse bad heads", refusesBadHeads},
      {"tokens and lengths", checksTokensAndLengths},
      {"address keys", keysAddresses},
      {"host guard", guardsHosts},
      {"origin guard", guardsOrigins},
      {"token hash", hashesTokens},
      {"token match", matchesTokens},
      {"constant-time compare", comparesInConstantTime},
      {"hex", checksHex},
  };
}

}  // namespace vistrelo
