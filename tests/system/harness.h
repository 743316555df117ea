#pragma once
// What the black-box tests need: the built server in a temporary HOME, its status lines, and a
// real TLS 1.3 client (tests/support/tls_client.h).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/output_lines.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tls_client.h"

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
  static int start(const std::filesystem::path& home, const Options& options, pid_t& pid);

  pid_t pid_ = -1;
  std::optional<int> status_;
  OutputLines output_;  // after pid_, which its start sets
};

}  // namespace vistrelo::test
