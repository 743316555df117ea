// A small HTTPS load generator for comparing servers on loopback: GET /hello over keep-alive
// TLS 1.3 connections, or new TLS 1.3 handshakes each carrying one request.
//
//   https_load PORT keep-alive|handshakes CONNECTIONS SECONDS
//
// One client thread per connection, all on one TLS context: a thread sends a request only after
// the previous answer, so the client spends next to nothing between requests and the server is
// what is measured. Prints one line: measure, connections, requests, errors, seconds, rate.

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <latch>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/tls_client.h"

namespace vistrelo {
namespace {

using Clock = std::chrono::steady_clock;

enum class Measure { keepAlive, handshakes };

struct Options {
  std::uint16_t port = 0;
  Measure measure = Measure::keepAlive;
  int connections = 1;
  double seconds = 3;
};

template <typename Number>
[[nodiscard]] std::optional<Number> numberOf(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

[[nodiscard]] std::optional<Options> optionsOf(int argc, char** argv) {
  if (argc != 5) return std::nullopt;
  Options options;
  auto port = numberOf<std::uint16_t>(argv[1]);
  auto connections = numberOf<int>(argv[3]);
  auto seconds = numberOf<double>(argv[4]);
  std::string_view measure = argv[2];
  if (!port || !connections || !seconds || *connections < 1 || *seconds <= 0) return std::nullopt;
  if (measure != "keep-alive" && measure != "handshakes") return std::nullopt;
  options.port = *port;
  options.measure = measure == "keep-alive" ? Measure::keepAlive : Measure::handshakes;
  options.connections = *connections;
  options.seconds = *seconds;
  return options;
}

// Only what both servers send is relied on: a 200 status line and a Content-Length.
[[nodiscard]] bool answered(test::TlsClient& client, std::string_view request) {
  auto response = client.send(request) ? client.read() : std::nullopt;
  return response && response->status == 200 && response->headers.contains("content-length");
}

constexpr std::string_view keptRequest = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr std::string_view closingRequest = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

struct Tally {
  std::atomic<std::uint64_t> requests = 0;
  std::atomic<std::uint64_t> errors = 0;
};

struct Run {
  const Options& options;
  SSL_CTX* context;
  std::latch& ready;
  std::atomic<bool>& stop;
  Tally& tally;
};

// Requests on one kept connection; a failed one is counted and the connection opened again.
void keepAliveClient(const Run& run) {
  std::optional<test::TlsClient> client(std::in_place, run.context, run.options.port);
  run.ready.arrive_and_wait();
  std::uint64_t requests = 0, errors = 0;
  while (!run.stop.load(std::memory_order_relaxed)) {
    if (answered(*client, keptRequest)) {
      ++requests;
      continue;
    }
    ++errors;
    client.emplace(run.context, run.options.port);
  }
  run.tally.requests += requests;
  run.tally.errors += errors;
}

// A connection, a full handshake, one request, close; the server closes first on Connection: close.
void handshakeClient(const Run& run) {
  run.ready.arrive_and_wait();
  std::uint64_t requests = 0, errors = 0;
  while (!run.stop.load(std::memory_order_relaxed)) {
    test::TlsClient client(run.context, run.options.port);
    if (answered(client, closingRequest)) {
      ++requests;
    } else {
      ++errors;
    }
  }
  run.tally.requests += requests;
  run.tally.errors += errors;
}

int measure(const Options& options) {
  auto context = test::tlsClientContext();
  if (!context) {
    std::fprintf(stderr, "https_load: no TLS client context\n");
    return 1;
  }
  std::latch ready(options.connections + 1);
  std::atomic<bool> stop = false;
  Tally tally;
  Run run{options, context.get(), ready, stop, tally};
  auto client = options.measure == Measure::keepAlive ? keepAliveClient : handshakeClient;
  std::vector<std::jthread> threads;
  for (int i = 0; i < options.connections; ++i) threads.emplace_back(client, std::cref(run));
  ready.arrive_and_wait();
  auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(options.seconds));
  stop = true;
  threads.clear();
  std::chrono::duration<double> elapsed = Clock::now() - start;
  auto requests = tally.requests.load();
  std::printf("%s connections=%d requests=%llu errors=%llu seconds=%.2f rate=%.0f\n",
              options.measure == Measure::keepAlive ? "keep-alive" : "handshakes", options.connections,
              static_cast<unsigned long long>(requests), static_cast<unsigned long long>(tally.errors.load()),
              elapsed.count(), static_cast<double>(requests) / elapsed.count());
  return requests > 0 ? 0 : 1;
}

}  // namespace
}  // namespace vistrelo

int main(int argc, char** argv) {
  auto options = vistrelo::optionsOf(argc, argv);
  if (!options) {
    std::fprintf(stderr, "usage: https_load PORT keep-alive|handshakes CONNECTIONS SECONDS\n");
    return 2;
  }
  return vistrelo::measure(*options);
}
