// A small HTTPS load generator for comparing servers on loopback: GET /hello over keep-alive
// TLS 1.3 connections, or new TLS 1.3 handshakes each carrying one request.
//
//   https_load PORT keep-alive|handshakes CONNECTIONS SECONDS
//
// One blocking client thread per connection: a thread sends a request only after the previous
// answer, so the client spends next to nothing between requests and the server is what is
// measured. Prints one line: measure, connections, requests, errors, seconds, rate.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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

/// How far a buffer holds one whole response: still partial, complete, or not a usable 200 answer.
struct Framing {
  enum class Kind { need, ok, bad } kind = Kind::need;
  std::size_t size = 0;  // bytes of the whole response when ok
};

[[nodiscard]] bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Only what both servers send is relied on: a status line and a Content-Length.
[[nodiscard]] Framing frame(std::string_view bytes) {
  auto headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) return {};
  auto head = bytes.substr(0, headEnd + 2);
  if (!head.starts_with("HTTP/1.1 200 ")) return {.kind = Framing::Kind::bad};
  std::optional<std::size_t> length;
  for (auto at = head.find("\r\n"); at + 2 < head.size(); at = head.find("\r\n", at + 2)) {
    auto line = head.substr(at + 2, head.find("\r\n", at + 2) - at - 2);
    constexpr std::string_view name = "content-length:";
    if (!startsWithNoCase(line, name)) continue;
    auto value = line.substr(name.size());
    while (value.starts_with(' ')) value.remove_prefix(1);
    length = numberOf<std::size_t>(value);
  }
  if (!length) return {.kind = Framing::Kind::bad};
  auto size = headEnd + 4 + *length;
  if (bytes.size() < size) return {};
  return {.kind = Framing::Kind::ok, .size = size};
}

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

/// One TLS connection; closing it sends no close_notify, as a phone that goes away would not.
class Session {
 public:
  Session(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
  Session(Session&& other) noexcept : fd_(std::exchange(other.fd_, -1)), ssl_(std::move(other.ssl_)) {}
  Session& operator=(Session&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(ssl_, other.ssl_);
    return *this;
  }
  ~Session() {
    ssl_.reset();
    if (fd_ >= 0) close(fd_);
  }

  /// Sends one request and reads its whole answer into buffer; false on any failure.
  [[nodiscard]] bool exchange(std::string_view request, std::string& buffer) {
    if (SSL_write(ssl_.get(), request.data(), static_cast<int>(request.size())) <= 0) return false;
    buffer.clear();
    char chunk[16384];
    for (;;) {
      auto framing = frame(buffer);
      if (framing.kind == Framing::Kind::ok) return framing.size == buffer.size();
      if (framing.kind == Framing::Kind::bad) return false;
      int n = SSL_read(ssl_.get(), chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
  std::unique_ptr<SSL, SslFree> ssl_;
};

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using TlsContext = std::unique_ptr<SSL_CTX, SslCtxFree>;

// The servers present a self-signed certificate; what is measured is the work, not the trust.
[[nodiscard]] TlsContext clientContext() {
  TlsContext ctx(SSL_CTX_new(TLS_client_method()));
  if (!ctx) return nullptr;
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
  SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
  SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);  // every handshake is a full one
  return ctx;
}

[[nodiscard]] std::optional<Session> openSession(SSL_CTX* ctx, std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SSL* ssl = SSL_new(ctx);
  Session session(fd, ssl);
  if (!ssl || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  SSL_set_fd(ssl, fd);
  if (SSL_connect(ssl) != 1) return std::nullopt;
  return session;
}

constexpr std::string_view keptRequest = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr std::string_view closingRequest = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

struct Tally {
  std::atomic<std::uint64_t> requests = 0;
  std::atomic<std::uint64_t> errors = 0;
};

struct Run {
  const Options& options;
  SSL_CTX* ctx;
  std::latch& ready;
  std::atomic<bool>& stop;
  Tally& tally;
};

// Requests on one kept connection; a failed one is counted and the connection opened again.
void keepAliveClient(const Run& run) {
  std::string buffer;
  buffer.reserve(4096);
  auto session = openSession(run.ctx, run.options.port);
  run.ready.arrive_and_wait();
  std::uint64_t requests = 0, errors = 0;
  while (!run.stop.load(std::memory_order_relaxed)) {
    if (session && session->exchange(keptRequest, buffer)) {
      ++requests;
      continue;
    }
    ++errors;
    session = openSession(run.ctx, run.options.port);
  }
  run.tally.requests += requests;
  run.tally.errors += errors;
}

// A connection, a full handshake, one request, close; the server closes first on Connection: close.
void handshakeClient(const Run& run) {
  std::string buffer;
  buffer.reserve(4096);
  run.ready.arrive_and_wait();
  std::uint64_t requests = 0, errors = 0;
  while (!run.stop.load(std::memory_order_relaxed)) {
    auto session = openSession(run.ctx, run.options.port);
    if (session && session->exchange(closingRequest, buffer)) {
      ++requests;
    } else {
      ++errors;
    }
  }
  run.tally.requests += requests;
  run.tally.errors += errors;
}

int measure(const Options& options) {
  auto ctx = clientContext();
  if (!ctx) {
    std::fprintf(stderr, "https_load: no TLS client context\n");
    return 1;
  }
  std::latch ready(options.connections + 1);
  std::atomic<bool> stop = false;
  Tally tally;
  Run run{options, ctx.get(), ready, stop, tally};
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
