// The request parser and the guards on any bytes a client can send.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/crypto.h"
#include "base/hex.h"
#include "base/trust_files.h"
#include "server/network/guards.h"
#include "server/network/http_parser.h"
#include "tests/fuzz/fuzz_check.h"

namespace vistrelo {
namespace {

const std::string token = "the phone's token";
const Devices trusted{{tHash(token), "Phone"}};

bool trimmed(std::string_view value) {
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  return value.empty() || (!space(value.front()) && !space(value.back()));
}

void checkRequest(std::string_view input, const Req& req) {
  FUZZ_CHECK(req.used <= input.size() && req.used <= maxReq);
  FUZZ_CHECK(contentLength(req.header("content-length")) == req.body.size());
  FUZZ_CHECK(req.path.find('?') == std::string::npos);
  // Method, target and version with one space between each, and no other space on the line.
  const std::string_view requestLine = input.substr(0, input.find("\r\n"));
  FUZZ_CHECK(requestLine.starts_with(req.method + " " + req.path));
  FUZZ_CHECK(std::count(requestLine.begin(), requestLine.end(), ' ') == 2);
  // Framed by its length alone, and no value that reads as two lines to anyone.
  FUZZ_CHECK(!req.header("transfer-encoding"));
  for (const auto& [name, value] : req.headers) {
    FUZZ_CHECK(isToken(name));
    for (char c : name) FUZZ_CHECK(c < 'A' || c > 'Z');
    FUZZ_CHECK(trimmed(value));
    FUZZ_CHECK(value.find_first_of(std::string_view{"\r\n\0", 3}) == std::string::npos);
  }
  // The bytes the request took are the whole request: parsed alone they give it again, and
  // one byte fewer is a request still arriving.
  const Parse again = parseHTTP(input.substr(0, req.used));
  FUZZ_CHECK(again.kind == Parse::Kind::ok && again.req == req);
  FUZZ_CHECK(parseHTTP(input.substr(0, req.used - 1)).kind == Parse::Kind::need);

  auto authorization = req.header("authorization");
  FUZZ_CHECK(trustedDevice(authorization, trusted).has_value() == (authorization == "Bearer " + token));
  (void)requestAllowed(req);
}

void checkHelpers(std::string_view input) {
  if (auto bytes = hexString(input)) {
    std::string lower{input};
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    FUZZ_CHECK(hex(*bytes) == lower);
  }
  const std::string_view front = input.substr(0, input.size() / 2), back = input.substr(input.size() / 2);
  FUZZ_CHECK(ctEq(front, back) == (front == back));
  (void)hostOK(input);
  (void)portNumber(input);
}

}  // namespace
}  // namespace vistrelo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vistrelo;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Parse parse = parseHTTP(input);
  switch (parse.kind) {
    case Parse::Kind::ok:
      checkRequest(input, parse.req);
      break;
    case Parse::Kind::need:
      FUZZ_CHECK(size <= maxReq);
      break;
    case Parse::Kind::bad:
    case Parse::Kind::unsupported:
      // More bytes cannot change a refusal.
      FUZZ_CHECK(parseHTTP(std::string{input} + "\r\n\r\n").kind == parse.kind);
      break;
  }
  checkHelpers(input);
  return 0;
}
