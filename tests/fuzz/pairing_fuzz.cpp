// Whole pairing sequences from several phones at once, on a hand-moved clock. The harness plays
// each phone and reads the code off the server's session, so it can commit to the right digits
// and complete pairings, or to wrong ones, in any order the fuzzer picks: the input is a list of
// steps, each a step byte, a phone byte and the step's own bytes.

#include <asio/io_context.hpp>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/hex.h"
#include "base/json_text.h"
#include "base/trust_files.h"
#include "server/network/connection.h"
#include "server/pairing/commitment.h"
#include "server/pairing/pair_route.h"
#include "server/pairing/pairing_window.h"
#include "tests/fuzz/fuzz_answer.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_transport.h"
#include "tests/support/hand_clock.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using nlohmann::json;

const std::string fingerprint = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
// The last two share one /64, so they count as one source.
const std::array<const char*, 4> addresses = {"10.0.0.2", "10.0.0.3", "2001:db8:1:2::5", "2001:db8:1:2:9::1"};
const std::array<std::string, 3> tokens = {"token of the first phone", "token of the second", "a third"};
const std::array<json, 4> places = {json(), json::array({48.2, 16.37}), json::array({91, 0}), json("x")};
const std::array<const char*, 5> paths = {"/pair/start", "/pair/commit", "/pair/reveal", "/pair/cancel",
                                          "/pair/other"};

/// The fuzzer's bytes, read one step at a time; zeros once they run out.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  [[nodiscard]] bool done() const { return size == 0; }
  std::uint8_t next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::string bytes(std::size_t count) {
    std::string out;
    while (count-- > 0 && !done()) out += static_cast<char>(next());
    return out;
  }
};

/// What one phone knows: its session, its token and the nonce and digit of its last commit.
struct Phone {
  std::string sid;
  int token = 0;
  int i = 0;
  std::string nonce = std::string(16, '\x07');
  bool committedWrong = false;
};

struct Reply {
  int code = 0;
  json body;
};

class Bench {
 public:
  Bench() {
    server.config.folder = DataFolder{folder.path() / "data"};
    server.fingerprint = fingerprint;
    server.after = clock.timers();
    server.lanAddresses = [] { return std::vector<std::string>{}; };
    server.routes.pair = [this](const Conn& conn, const Req& req) {
      return pairRoute(server, pairing, conn, req);
    };
  }

  void reset() {
    std::filesystem::remove_all(server.config.folder.dir);
    pairing = Pairing{};
    pairing.now = [this] { return clock.now; };
    server.trusted.clear();
    server.config.manualPair = false;
    clock.clear();
    clock.now = 1.7e9;
    phones = {};
  }

  void step(Reader& in) {
    const std::uint8_t kind = in.next();
    const std::size_t which = in.next() % phones.size();
    Phone& phone = phones[which];
    switch (kind % 11) {
      case 0: start(which, in); break;
      case 1: commit(which, true); break;
      case 2: commit(which, false); break;
      case 3: reveal(which, phone.nonce); break;
      case 4: reveal(which, std::string(16, static_cast<char>(in.next()))); break;
      case 5: digit(which); break;
      case 6: while (digit(which) == 200 && phone.i > 0) {} break;
      case 7: cancel(which, in.next() % 2 ? phone.sid : "0"); break;
      case 8: clock.advance(in.next() % 2 ? in.next() * 4.0 : in.next() / 8.0); break;
      case 9: in.next() % 2 ? handleOpenSignal(server, pairing) : handleCancelSignal(server, pairing); break;
      case 10: raw(which, in); break;
    }
    checkState();
  }

 private:
  Reply post(std::size_t which, const std::string& path, const std::string& body) {
    auto connection = std::make_shared<test::FakeTransport>(q, addresses[which]);
    serve(server, connection);
    connection->deliver("POST " + path + " HTTP/1.1\r\nHost: 10.0.0.1:8080\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    FUZZ_CHECK(connection->sent.size() == 1);
    const Answer answer = checkedAnswer(connection->sent.front());
    FUZZ_CHECK(answer.closes);  // as the request asked
    Reply reply{answer.status, json()};
    if (!answer.body.empty()) reply.body = json::parse(answer.body, nullptr, false);
    connection->sendDone();
    q.poll();  // the closed connection leaves the table on a later turn
    q.restart();
    FUZZ_CHECK(connection->cancelled());
    return reply;
  }
  Reply post(std::size_t which, const std::string& path, const json& body) { return post(which, path, body.dump()); }

  void start(std::size_t which, Reader& in) {
    Phone& phone = phones[which];
    phone.token = in.next() % tokens.size();
    json body{{"t", tHash(tokens[phone.token])}, {"loc", places[in.next() % places.size()]}};
    if (std::uint8_t length = in.next() % 8) body["n"] = in.bytes(length);
    Reply reply = post(which, "/pair/start", serialized(body));
    checkReply("/pair/start", reply);
    if (reply.code == 200) phone = Phone{.sid = reply.body["sid"], .token = phone.token};
  }

  // The digit the phone's user typed: the right one when the session is its own.
  char typed(const Phone& phone, bool right) const {
    char digit = pairing.inSession() && pairing.session.sid == phone.sid ? pairing.session.pin[phone.i] : '0';
    return right ? digit : static_cast<char>('0' + (digit - '0' + 1) % 10);
  }

  int commit(std::size_t which, bool right) {
    Phone& phone = phones[which];
    const std::string c =
        commitment("P", fingerprint, tHash(tokens[phone.token]), phone.i, typed(phone, right), phone.nonce);
    Reply reply = post(which, "/pair/commit", {{"sid", phone.sid}, {"i", phone.i}, {"c", c}});
    checkReply("/pair/commit", reply);
    if (reply.code == 200) phone.committedWrong = !right;
    return reply.code;
  }

  int reveal(std::size_t which, const std::string& nonce) {
    Phone& phone = phones[which];
    const bool last = pairing.inSession() && pairing.session.sid == phone.sid && pairing.session.i == 5;
    const std::size_t trusted = server.trusted.size();
    Reply reply = post(which, "/pair/reveal", {{"sid", phone.sid}, {"i", phone.i}, {"n", hex(nonce)}});
    checkReply("/pair/reveal", reply);
    // A digit is never proven without the phone having committed to the right one.
    FUZZ_CHECK(reply.code != 200 || (!phone.committedWrong && nonce == phone.nonce));
    const bool done = reply.code == 200 && reply.body.contains("done");
    FUZZ_CHECK(done == (reply.code == 200 && last));
    if (done) {
      const std::string hash = tHash(tokens[phone.token]);
      FUZZ_CHECK(server.trusted.contains(hash) && loadDevices(server.config.folder.trustFile()).contains(hash));
      FUZZ_CHECK(loadDevices(server.config.folder.knownFile()).contains(hash));
      FUZZ_CHECK(!pairing.windowOpen());
      phone.i = 0;
    } else {
      FUZZ_CHECK(server.trusted.size() == trusted);
      if (reply.code == 200) phone.i += 1;
    }
    return reply.code;
  }

  void cancel(std::size_t which, const std::string& sid) {
    checkReply("/pair/cancel", post(which, "/pair/cancel", {{"sid", sid}}));
  }

  int digit(std::size_t which) {
    int committed = commit(which, true);
    return committed == 200 ? reveal(which, phones[which].nonce) : committed;
  }

  void raw(std::size_t which, Reader& in) {
    const char* path = paths[in.next() % paths.size()];
    const std::size_t trusted = server.trusted.size();
    checkReply(path, post(which, path, in.bytes(in.next())));
    FUZZ_CHECK(server.trusted.size() <= trusted + 1);
  }

  // The member as text; empty when it is missing or not a string.
  static std::string text(const json& body, const char* key) {
    auto found = body.is_object() ? body.find(key) : body.end();
    return body.is_object() && found != body.end() && found->is_string() ? found->get<std::string>() : "";
  }

  static void checkReply(const std::string& path, const Reply& reply) {
    const json& body = reply.body;
    FUZZ_CHECK(reply.code == 204 || reply.code == 404 || body.is_object());
    switch (reply.code) {
      case 200:
        FUZZ_CHECK(path != "/pair/start" || (body.size() == 1 && isHex(text(body, "sid"), 16)));
        FUZZ_CHECK(path != "/pair/commit" || (body.size() == 1 && isHex(text(body, "c"), 64)));
        FUZZ_CHECK(path != "/pair/reveal" || isHex(text(body, "n"), 32));
        break;
      case 204: FUZZ_CHECK(path == "/pair/cancel"); break;
      case 400: FUZZ_CHECK(path == "/pair/start" && body == json({{"error", "bad"}})); break;
      case 403:
        FUZZ_CHECK(body == json({{"error", "closed"}}) || body == json({{"error", "session"}}) ||
                   body == json({{"error", "wrong"}}));
        break;
      case 404: FUZZ_CHECK(path == "/pair/other"); break;
      case 500: FUZZ_CHECK(path == "/pair/reveal" && body == json({{"error", "save"}})); break;  // a full disk
      case 429: {
        // At most the longest lock-out; the other waits are shorter.
        FUZZ_CHECK(body.size() == 1 && body.contains("retry") && body["retry"].is_number_integer());
        const auto retry = body["retry"].get<std::int64_t>();
        FUZZ_CHECK(retry >= 0 && retry <= 3600);
        break;
      }
      default: FUZZ_CHECK(false && "no other answer");
    }
  }

  void checkState() const {
    if (pairing.inSession()) {
      const PairSession& session = pairing.session;
      FUZZ_CHECK(session.i >= 0 && session.i <= 5 && session.pin.size() == 6 && isHex(session.sid, 16));
      FUZZ_CHECK((pairing.state == PairState::revealing) == (session.phoneC.size() == 64));
    }
    for (const auto& [source, fail] : pairing.fails) {
      FUZZ_CHECK(fail.ts.size() <= historyLength);
      FUZZ_CHECK(lockLeft(pairing.fails, source, clock.now) <= 3600);
    }
  }

  asio::io_context q;
  test::TempFolder folder{std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path()};
  Server server{.q = q};
  Pairing pairing;
  test::HandClock clock{0};
  std::array<Phone, addresses.size()> phones;
};

}  // namespace
}  // namespace vistrelo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static vistrelo::Bench bench;
  bench.reset();
  vistrelo::Reader in{data, size};
  for (int steps = 0; !in.done() && steps < 200; ++steps) bench.step(in);
  return 0;
}
