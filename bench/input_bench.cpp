// Remote input speed: how fast input commands reach an X client, straight from the input
// queue and through the whole server (POST /input over one keep-alive TLS 1.3 connection), and
// how many commands per second that connection carries.
//
// Runs a private Xvfb with a recording X client. The TLS benchmark starts the built
// vistrelo-server beside this program, with a temporary HOME that trusts one token.

// Google Benchmark before Xlib, whose macros (None, Bool) would break it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>

#include <asio/post.hpp>
#include <fstream>
#include <future>
#include <thread>

#include "server/backend/x11/events.h"
#include "base/crypto.h"
#include "server/input/input_queue.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tls_client.h"
#include "tests/support/x_recorder.h"
#include "tests/support/xvfb.h"
#include "tests/system/harness.h"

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

// A HOME whose data folder trusts the bench's token.
const std::filesystem::path& trusting(const test::TempFolder& home) {
  auto folder = home.path() / ".local/share/vistrelo";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "trusted.json") << R"({")" << tHash(token) << R"(":"bench"})";
  return home.path();
}

// The built server on the bench's X server, with a HOME of its own that trusts the bench's token.
struct TrustingServer {
  test::TempFolder home;
  std::uint16_t port = test::freePort();
  test::ServerProcess process{trusting(home),
                              {.args = {std::to_string(port)}, .environment = {{"DISPLAY", xvfb().display()}}}};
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

std::unique_ptr<test::TlsClient> connectTo(TrustingServer& server) {
  if (!server.process.waitUntilListening(server.port)) return nullptr;
  auto client = std::make_unique<test::TlsClient>(server.port);
  return client->connected() ? std::move(client) : nullptr;
}

void BM_PostInputOverTls(benchmark::State& state) {
  TrustingServer server;
  auto client = connectTo(server);
  if (!client) return state.SkipWithError("the server did not come up");
  if (postInput(*client, R"({"t":"wake"})") != 204) return state.SkipWithError("the server does not take POST /input");
  int depth = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // A 429 says the input backlog was full: its thread fell behind, as on a busy machine.
    if (int status = postInput(*client, R"({"t":"scroll","dy":0})", depth); status != 204) {
      return state.SkipWithError(("an answer was " + std::to_string(status) + ", not 204").c_str());
    }
  }
  state.SetItemsProcessed(state.iterations() * depth);
}
// One request at a time, as a phone sends them, and 16 in flight, which measures the server alone.
BENCHMARK(BM_PostInputOverTls)->ArgName("in_flight")->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond)->MinTime(2)->UseRealTime();

void BM_MoveFromTlsClientToXClient(benchmark::State& state) {
  TrustingServer server;
  test::XRecorder recorder(xvfb().display());
  auto client = connectTo(server);
  if (!client || !recorder.ok()) return state.SkipWithError("the server did not come up");
  if (postInput(*client, R"({"t":"wake"})") != 204) return state.SkipWithError("the server does not take POST /input");
  measureMoves(state, recorder, [&](const std::string& body) { (void)postInput(*client, body); });
}
BENCHMARK(BM_MoveFromTlsClientToXClient)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace vistrelo
