// What a flood of POST /input costs the server: one connection holding a trusted token sends
// text commands of about 6 KB as fast as the server takes them, pipelined 16 deep, for a fixed
// time, while a second connection asks GET /hello every 50 ms. Samples the server's resident
// memory all along.
//
//   input_flood PORT TOKEN SECONDS SERVER_PID
//
// Prints one line: commands sent, their answers by status, the server's memory before and at
// its peak, and the slowest and the median answer to the other connection. Loopback only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int depth = 16;

template <typename Number>
std::optional<Number> numberOf(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

/// One blocking TLS 1.3 connection to loopback that reads answers framed by Content-Length.
class Connection {
 public:
  Connection(SSL_CTX* ctx, std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    ssl_ = SSL_new(ctx);
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1) {
      SSL_free(ssl_);
      ssl_ = nullptr;
    }
  }
  ~Connection() {
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  [[nodiscard]] bool ok() const { return ssl_ != nullptr; }
  bool send(std::string_view bytes) { return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0; }

  /// The status of the next answer, 0 when the connection ended.
  int readStatus() {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return 0;
    }
    const std::string head = pending_.substr(0, end);
    std::size_t length = 0;
    if (auto at = head.find("\r\nContent-Length: "); at != std::string::npos) {
      length = std::stoul(head.substr(at + 18));
    }
    while (pending_.size() < end + 4 + length) {
      if (!fill()) return 0;
    }
    pending_.erase(0, end + 4 + length);
    return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
  }

 private:
  bool fill() {
    char buffer[16384];
    int got = SSL_read(ssl_, buffer, sizeof buffer);
    if (got <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  int fd_ = -1;
  SSL* ssl_ = nullptr;
  std::string pending_;
};

std::uint64_t residentBytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

std::string textCommands(const std::string& token) {
  std::string typed;
  for (int i = 0; i < 2000; ++i) typed += "\xe2\x82\xac";  // 2000 euro signs, 6000 bytes
  const std::string body = R"({"t":"text","s":")" + typed + R"("})";
  std::string request = "POST /input HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  std::string batch;
  for (int i = 0; i < depth; ++i) batch += request;
  return batch;
}

}  // namespace

int main(int argc, char** argv) {
  auto port = argc == 5 ? numberOf<std::uint16_t>(argv[1]) : std::nullopt;
  auto seconds = argc == 5 ? numberOf<double>(argv[3]) : std::nullopt;
  auto pid = argc == 5 ? numberOf<int>(argv[4]) : std::nullopt;
  if (!port || !seconds || !pid) {
    std::fprintf(stderr, "usage: input_flood PORT TOKEN SECONDS SERVER_PID\n");
    return 2;
  }
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_3_VERSION);
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);

  const std::uint64_t before = residentBytes(*pid);
  std::atomic<std::uint64_t> peak = before;
  std::atomic<bool> stop = false;
  std::thread sampler([&] {
    while (!stop) {
      peak = std::max<std::uint64_t>(peak, residentBytes(*pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::vector<double> helloMillis;
  std::thread probe([&] {
    Connection other(ctx.get(), *port);
    const std::string hello = "GET /hello HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    while (!stop && other.ok()) {
      auto start = Clock::now();
      if (!other.send(hello) || other.readStatus() != 200) break;
      helloMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  Connection flood(ctx.get(), *port);
  const std::string batch = textCommands(argv[2]);
  std::map<int, std::uint64_t> answers;
  std::uint64_t sent = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(*seconds);
  while (flood.ok() && Clock::now() < end && flood.send(batch)) {
    sent += depth;
    for (int i = 0; i < depth; ++i) ++answers[flood.readStatus()];
  }
  const std::uint64_t atEnd = residentBytes(*pid);
  stop = true;
  sampler.join();
  probe.join();
  peak = std::max<std::uint64_t>(peak, atEnd);

  std::sort(helloMillis.begin(), helloMillis.end());
  std::printf("flood of %.0f s: %llu text commands of 6 KB sent;", *seconds, static_cast<unsigned long long>(sent));
  for (auto [status, count] : answers) std::printf(" %d: %llu", status, static_cast<unsigned long long>(count));
  std::printf("; server memory %.0f MB before, %.0f MB at the end, %.0f MB at its peak",
              before / 1048576.0, atEnd / 1048576.0, peak / 1048576.0);
  if (!helloMillis.empty()) {
    std::printf("; GET /hello meanwhile (%zu): median %.1f ms, slowest %.1f ms", helloMillis.size(),
                helloMillis[helloMillis.size() / 2], helloMillis.back());
  }
  std::printf("\n");
  return 0;
}
