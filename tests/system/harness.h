#pragma once
// What the black-box tests need: the built server in a temporary HOME, its status lines, and a
// real TLS 1.3 client.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

#include "tests/support/temp_folder.h"

namespace vistrelo::test {

using namespace std::chrono_literals;

/// A TCP port that was free a moment ago and that no other test process is handed.
[[nodiscard]] std::uint16_t freePort();

/// The built vistrelo-server, with HOME set to a folder of the test's and its standard output
/// and error read line by line.
class ServerProcess {
 public:
  struct Options {
    std::vector<std::string> args;                     // after the program name
    std::map<std::string, std::string> environment;    // added to, or replacing, the test's own
    std::vector<std::string> unset{"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_STATE_HOME"};  // removed unless set above
    std::vector<std::string> wrapper;                  // e.g. {"ip", "netns", "exec", "ns"}
  };

  ServerProcess(const std::filesystem::path& home, Options options);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  /// Waits for a line that matches; the line, or none after the timeout.
  std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& matches,
                                         std::chrono::milliseconds timeout = 10s);
  std::optional<std::string> waitForLine(const std::string& exact, std::chrono::milliseconds timeout = 10s);
  /// Waits until the port takes TCP connections on loopback, or the process has ended.
  bool waitUntilListening(std::uint16_t port, std::chrono::milliseconds timeout = 20s);
  /// Every line so far.
  [[nodiscard]] std::vector<std::string> lines() const;

  void signal(int number) const;
  /// Waits for the process to end and its output to be read; its exit status, or none after
  /// the timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout = 10s);
  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  void readLines(int fd);

  pid_t pid_ = -1;
  std::optional<int> status_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};

/// A response as read off the wire.
struct Response {
  int status = 0;
  std::string head;  // status line and headers, without the blank line
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

/// A blocking TLS 1.3 client on loopback (or any address given).
class TlsClient {
 public:
  explicit TlsClient(std::uint16_t port, const std::string& address = "127.0.0.1");
  ~TlsClient();
  TlsClient(const TlsClient&) = delete;
  TlsClient& operator=(const TlsClient&) = delete;

  /// Whether the TCP connection and the TLS handshake succeeded.
  [[nodiscard]] bool connected() const { return ssl_ != nullptr; }
  /// The hex SHA-256 of the server certificate's DER bytes.
  [[nodiscard]] std::string fingerprint() const;
  [[nodiscard]] const char* protocol() const;

  bool send(std::string_view bytes);
  /// Reads one response framed by its Content-Length; none on a timeout or a closed connection.
  std::optional<Response> read(std::chrono::milliseconds timeout = 10s);
  /// Sends a request with Host 127.0.0.1 and reads its response.
  std::optional<Response> request(const std::string& method, const std::string& path,
                                  const std::map<std::string, std::string>& headers = {},
                                  const std::string& body = {});
  /// Reads up to count bytes as they come; what arrived before the timeout.
  std::string readSome(std::size_t count, std::chrono::milliseconds timeout = 10s);
  /// Whether the server closes the connection within the timeout (without sending anything).
  bool closedWithin(std::chrono::milliseconds timeout);

 private:
  int readWithin(char* into, int size, std::chrono::milliseconds timeout);
  bool fill(std::chrono::milliseconds timeout);

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string pending_;
};

/// A plain request's text with Host 127.0.0.1.
[[nodiscard]] std::string requestText(const std::string& method, const std::string& path,
                                      const std::map<std::string, std::string>& headers = {},
                                      const std::string& body = {});

}  // namespace vistrelo::test
