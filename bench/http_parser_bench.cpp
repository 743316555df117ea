// parseHTTP runs on the whole receive buffer after every read, so its cost per call bounds how
// cheaply a request that trickles in can be served.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "server/network/http_parser.h"

namespace vistrelo {
namespace {

const std::string hello =
    "GET /hello HTTP/1.1\r\n"
    "Host: 192.168.1.20:8080\r\n"
    "User-Agent: Vistrelo/1.0 CFNetwork/1490.0.4 Darwin/23.2.0\r\n"
    "Accept: */*\r\n"
    "Accept-Language: en-GB,en;q=0.9\r\n"
    "Accept-Encoding: gzip, deflate, br\r\n"
    "Connection: keep-alive\r\n"
    "\r\n";

std::string input() {
  const std::string body = R"({"t":"move","dx":12.5,"dy":-3.25})";
  return "POST /input HTTP/1.1\r\n"
         "Host: 192.168.1.20:8080\r\n"
         "Authorization: Bearer 3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w3q2+7w\r\n"
         "Content-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A request of exactly maxReq bytes: 100 headers of about 80 bytes, then a body filling the rest.
std::string maximal() {
  std::string head = "POST /input HTTP/1.1\r\nHost: 192.168.1.20:8080\r\n";
  for (int i = 0; i < 100; ++i) {
    head += "X-Header-" + std::to_string(i) + ": " + std::string(64, 'v') + "\r\n";
  }
  const std::string lengthLine = "Content-Length: 00000\r\n\r\n";
  const std::string length = std::to_string(maxReq - head.size() - lengthLine.size());
  head += "Content-Length: " + std::string(5 - length.size(), '0') + length + "\r\n\r\n";
  return head + std::string(maxReq - head.size(), 'b');
}

void parse(benchmark::State& state, const std::string& request) {
  if (parseHTTP(request).kind != Parse::Kind::ok) {
    state.SkipWithError("the request does not parse");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(parseHTTP(request));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * request.size()));
}

// A trickling request: the maximal head with its blank line still to come, scanned in full and
// waited on after every read.
void unterminated(benchmark::State& state) {
  const std::string request = maximal();
  const std::string partial = request.substr(0, request.find("\r\n\r\n") + 2);
  if (parseHTTP(partial).kind != Parse::Kind::need) {
    state.SkipWithError("the partial request is not waited on");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(parseHTTP(partial));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * partial.size()));
}

BENCHMARK_CAPTURE(parse, hello, hello);
BENCHMARK_CAPTURE(parse, input, input());
BENCHMARK_CAPTURE(parse, maximal, maximal());
BENCHMARK(unterminated);

}  // namespace
}  // namespace vistrelo
