// A connection fed any byte stream, cut into reads of any size: requests are answered one at a
// time, each answer is well framed, and the connection takes exactly the requests the parser
// finds, one after another, so nothing in one request is ever read as another. The first byte
// sets the read size, the rest is the stream.

#include <asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/crypto.h"
#include "server/network/connection.h"
#include "server/network/http_parser.h"
#include "tests/fuzz/fuzz_answer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vistrelo;
  if (size == 0) return 0;
  static asio::io_context q;
  static Server server{.q = q, .trusted = {{tHash("good"), "Phone"}}};
  server.after = [](Clock::duration, Task) {};  // no deadline ever runs out here
  server.lanAddresses = [] { return std::vector<std::string>{}; };
  static bool full;
  full = false;
  server.routes.input = [](std::string) { return full = !full; };  // full every other time

  const std::size_t readSize = data[0] % 64 + 1;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto connection = std::make_shared<test::FakeTransport>(q, "10.0.0.2");
  serve(server, connection);

  std::size_t delivered = 0;
  std::size_t answered = 0;
  Answer last;
  for (;;) {
    FUZZ_CHECK(connection->sent.size() == answered || connection->sent.size() == answered + 1);
    if (connection->sent.size() > answered) {
      FUZZ_CHECK(!last.closes);  // nothing after an answer that closes
      last = checkedAnswer(connection->sent[answered++]);
      connection->sendDone();
    } else if (connection->reading() && delivered < stream.size()) {
      const std::string_view piece = stream.substr(delivered, readSize);
      delivered += piece.size();
      connection->deliver(piece);
    } else {
      break;
    }
  }
  FUZZ_CHECK(connection->cancelled() == last.closes);

  // The same stream parsed request by request gives as many requests: each answered in turn,
  // the last one refused or asking to close, or else what is left is still arriving.
  std::string_view rest = stream;
  for (std::size_t i = 0; i < answered; ++i) {
    const Parse parse = parseHTTP(rest);
    FUZZ_CHECK(parse.kind != Parse::Kind::need);
    if (parse.kind != Parse::Kind::ok) FUZZ_CHECK(i + 1 == answered && last.closes);
    if (parse.kind == Parse::Kind::ok) rest.remove_prefix(parse.req.used);
  }
  if (!last.closes) FUZZ_CHECK(parseHTTP(rest).kind == Parse::Kind::need);
  connection->cancel();
  q.poll();  // the connection leaves the table
  q.restart();
  return 0;
}
