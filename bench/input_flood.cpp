// What a flood of POST /input costs the server: one connection holding a trusted token sends
// text commands of about 6 KB as fast as the server takes them, pipelined 16 deep, for a fixed
// time, while a second connection asks GET /hello every 50 ms. Samples the server's resident
// memory all along.
//
//   input_flood PORT TOKEN SECONDS SERVER_PID
//
// Prints one line: commands sent, their answers by status, the server's memory before and at
// its peak, and the slowest and the median answer to the other connection. Loopback only.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/tls_client.h"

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
  const std::string command = R"({"t":"text","s":")" + typed + R"("})";
  const std::string request = vistrelo::test::requestText("POST", "/input", {{"Authorization", "Bearer " + token}}, command);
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
    vistrelo::test::TlsClient other(*port);
    while (!stop && other.connected()) {
      auto start = Clock::now();
      auto answer = other.request("GET", "/hello");
      if (!answer || answer->status != 200) break;
      helloMillis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  vistrelo::test::TlsClient flood(*port);
  const std::string batch = textCommands(argv[2]);
  std::map<int, std::uint64_t> answers;
  std::uint64_t sent = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(*seconds);
  while (flood.connected() && Clock::now() < end && flood.send(batch)) {
    sent += depth;
    for (int i = 0; i < depth; ++i) {
      auto answer = flood.read();
      ++answers[answer ? answer->status : 0];
    }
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
