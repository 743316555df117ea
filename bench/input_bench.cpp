// Remote input speed: how fast input commands reach an X client, straight from the input
// queue and through the whole server (POST /input over one keep-alive TLS 1.3 connection), and
// how many commands per second that connection carries.
//
// Runs a private Xvfb with a recording X client. The TLS benchmark starts the built
// vistrelo-server beside this program, with a temporary HOME that trusts one token.

// Google Benchmark before Xlib, whose macros (None, Bool) would break it.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fcntl.h>

#include <asio/post.hpp>
#include <fstream>
#include <future>
#include <thread>

#include "server/backend/x11/events.h"
#include "base/child_process.h"
#include "base/crypto.h"
#include "server/input/input_queue.h"
#include "tests/support/tls_client.h"
#include "tests/support/x_recorder.h"
#include "tests/support/xvfb.h"

extern char** environ;

namespace vistrelo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int moves = 1000;
const std::string token = "input-bench-token";

test::Xvfb& xvfb() {
  static test::Xvfb server("1600x900x24");
  return server;
}

std::string moveBody(int i) {
  return R"({"t":"move","x":)" + std::to_string((i % 800 + 1) / 1000.0) + R"(,"y":0.5})";
}

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
  std::ranges::sort(micros);
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

// Measures `send` of each move up to the recording client's MotionNotify.
template <typename Send>
void measureMoves(benchmark::State& state, test::XRecorder& recorder, Send send) {
  std::vector<double> micros;
  for (auto _ : state) {
    recorder.clear();
    for (int i = 0; i < moves; ++i) {
      auto start = Clock::now();
      send(moveBody(i));
      auto records = recorder.waitFor(MotionNotify, i + 1);
      if (records.size() <= static_cast<std::size_t>(i)) {
        state.SkipWithError("a move did not arrive");
        return;
      }
      micros.push_back(std::chrono::duration<double, std::micro>(records.back().received - start).count());
    }
  }
  state.SetItemsProcessed(state.iterations() * moves);
  reportLatencies(state, micros);
}

void BM_MoveFromInputQueueToXClient(benchmark::State& state) {
  test::XRecorder recorder(xvfb().display());
  InputQueue queue;
  asio::io_context q;
  Server server{.q = q};
  auto events = X11Events::open(queue.iq(), {}, xvfb().display().c_str());
  if (!events || !recorder.ok()) return state.SkipWithError("no X server");
  Input input{.events = *events, .server = server};
  auto route = inputRoute(queue.iq(), input);
  measureMoves(state, recorder, route);
  std::promise<void> closed;
  asio::post(queue.iq(), [&] {
    events.reset();
    closed.set_value();
  });
  closed.get_future().wait();
}
BENCHMARK(BM_MoveFromInputQueueToXClient)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The built server with a HOME of its own that trusts the bench's token.
class Server_ {
 public:
  Server_() {
    home_ = std::filesystem::temp_directory_path() / ("vistrelo-input-bench-" + std::to_string(getpid()));
    auto folder = home_ / ".local/share/vistrelo";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "trusted.json") << R"({")" << tHash(token) << R"(":"bench"})";
    port_ = freePort();
    auto program = (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "vistrelo-server").string();
    std::vector<std::string> env{"HOME=" + home_.string(), "DISPLAY=" + xvfb().display(), "VISTRELO_SLEEP=1",
                                 "PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
    auto envp = cStrings(env);
    std::string port = std::to_string(port_);
    char* argv[] = {program.data(), port.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Server_() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  static std::uint16_t freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
  }

  std::filesystem::path home_;
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// Sends the command `depth` times in one write over a kept connection, then reads the answers;
// the status of the last, 0 when the connection failed.
int postInput(test::TlsClient& client, const std::string& body, int depth = 1) {
  const auto request = test::requestText("POST", "/input", {{"Authorization", "Bearer " + token}}, body);
  std::string requests;
  for (int i = 0; i < depth; ++i) requests += request;
  if (!client.send(requests)) return 0;
  int status = 0;
  for (int i = 0; i < depth; ++i) {
    auto answer = client.read();
    status = answer ? answer->status : 0;
  }
  return status;
}

std::unique_ptr<test::TlsClient> connectTo(const Server_& server) {
  for (int attempt = 0; attempt < 200 && server.running(); ++attempt) {
    auto client = std::make_unique<test::TlsClient>(server.port());
    if (client->connected()) return client;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

void BM_PostInputOverTls(benchmark::State& state) {
  Server_ server;
  auto client = connectTo(server);
  if (!client) return state.SkipWithError("the server did not come up");
  if (postInput(*client, R"({"t":"wake"})") != 204) return state.SkipWithError("the server does not take POST /input");
  int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    if (postInput(*client, R"({"t":"scroll","dy":0})", depth) != 204) return state.SkipWithError("an answer was not 204");
  }
  state.SetItemsProcessed(state.iterations() * depth);
}
// One request at a time, as a phone sends them, and 16 in flight, which measures the server alone.
BENCHMARK(BM_PostInputOverTls)->ArgName("in_flight")->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->MinTime(2)->UseRealTime();

void BM_MoveFromTlsClientToXClient(benchmark::State& state) {
  Server_ server;
  test::XRecorder recorder(xvfb().display());
  auto client = connectTo(server);
  if (!client || !recorder.ok()) return state.SkipWithError("the server did not come up");
  if (postInput(*client, R"({"t":"wake"})") != 204) return state.SkipWithError("the server does not take POST /input");
  measureMoves(state, recorder, [&](const std::string& body) { (void)postInput(*client, body); });
}
BENCHMARK(BM_MoveFromTlsClientToXClient)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace vistrelo
