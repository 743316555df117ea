// The connection rules, driven through the transport's recording twin and hand-fired timers.

#include "server/network/connection.h"

#include <gtest/gtest.h>

#include "base/crypto.h"
#include "tests/support/fake_transport.h"

namespace vistrelo {
namespace {

using test::FakeTransport;
using namespace std::chrono_literals;

struct Deadline {
  Clock::duration delay;
  Task fire;
};

// Records every start; firing a recorded task stands for the timer running out then.
class RecordingTimer : public Timer {
 public:
  explicit RecordingTimer(std::vector<Deadline>& log) : log_(log) {}
  void start(Clock::duration delay, Task task) override { log_.push_back({delay, std::move(task)}); }

 private:
  std::vector<Deadline>& log_;
};

class ConnectionTest : public ::testing::Test {
 protected:
  ConnectionTest() {
    server.newTimer = [this] { return std::make_unique<RecordingTimer>(deadlines); };
    server.lanAddresses = [] { return std::vector<std::string>{"192.168.1.20"}; };
    server.trusted = {{tHash("good"), "Phone"}};
  }

  // Open connections hold their pending completions, as a live server does; ending them lets
  // everything go.
  ~ConnectionTest() override { closeAll(); }

  void closeAll() {
    for (const auto& conn : std::list(server.conns)) conn->c->cancel();
    settle();
  }

  // Runs what the transport completes on a later turn of q: the ends of cancelled connections.
  void settle() {
    q.poll();
    q.restart();
  }

  std::shared_ptr<FakeTransport> connect(std::string host = "10.0.0.2") {
    auto connection = std::make_shared<FakeTransport>(q, std::move(host));
    serve(server, connection);
    return connection;
  }

  // Delivers one request and completes the send of its answer; returns the answer.
  std::string exchange(FakeTransport& connection, const std::string& request) {
    connection.deliver(request);
    auto answer = connection.sent.empty() ? std::string() : connection.sent.back();
    connection.sendDone();
    return answer;
  }

  void fireAll() {
    auto pending = std::exchange(deadlines, {});
    for (auto& deadline : pending) deadline.fire();
  }

  asio::io_context q;
  Server server{.q = q};
  std::vector<Deadline> deadlines;
};

const std::string hello = "GET /hello HTTP/1.1\r\nHost: 10.0.0.2:8080\r\n\r\n";
const std::string authedHello = "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\r\nAuthorization: Bearer good\r\n\r\n";

TEST_F(ConnectionTest, IdleDeadlineFollowsWhatTheConnectionHasShown) {
  struct Case {
    const char* name;
    std::string request;  // answered before the deadline that is checked; empty for none
    Clock::duration expected;
  } cases[] = {
      {"no request yet", "", 3s},
      {"after an unauthenticated request", hello, 5s},
      {"after an authenticated request", authedHello, 30s},
      {"after a pairing-style request", "POST /pair/x HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n", 5s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deadlines.clear();
    auto connection = connect();
    if (!c.request.empty()) exchange(*connection, c.request);
    ASSERT_FALSE(deadlines.empty());
    EXPECT_EQ(deadlines.back().delay, c.expected);
    deadlines.back().fire();
    EXPECT_TRUE(connection->cancelled());
  }
}

TEST_F(ConnectionTest, PartialDataNeitherExtendsNorReArmsTheDeadline) {
  auto connection = connect();
  connection->deliver("GET /hel");
  connection->deliver("lo HTTP/1.1\r\n");
  EXPECT_EQ(deadlines.size(), 1u);
  fireAll();
  EXPECT_TRUE(connection->cancelled());
}

TEST_F(ConnectionTest, DeadlineOfAnAnsweredSlotDoesNothing) {
  auto connection = connect();
  auto first = std::move(deadlines.front());
  exchange(*connection, hello);
  first.fire();
  EXPECT_FALSE(connection->cancelled());
}

TEST_F(ConnectionTest, ResponsesCarryExactlyTheFourHeadersInOrder) {
  auto connection = connect();
  EXPECT_EQ(exchange(*connection, "GET /nothing HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n"),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
            "Cache-Control: no-store\r\nConnection: keep-alive\r\n\r\n");
  EXPECT_EQ(responseHead(500, "text/plain", 0, false),
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n");
}

TEST_F(ConnectionTest, ConnectionCloseInAnyCaseEndsTheConnectionAfterTheAnswer) {
  for (const char* value : {"close", "CLOSE", "Close"}) {
    auto connection = connect();
    auto answer = exchange(*connection, "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\r\nConnection: " + std::string(value) + "\r\n\r\n");
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << value;
    EXPECT_TRUE(connection->cancelled()) << value;
  }
  for (const char* value : {"keep-alive", "close, keep-alive"}) {
    auto connection = connect();
    exchange(*connection, "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\r\nConnection: " + std::string(value) + "\r\n\r\n");
    EXPECT_FALSE(connection->cancelled()) << value;
    EXPECT_TRUE(connection->reading()) << value;
  }
}

// How a request is framed decides its status and whether the connection stays open after it:
// whatever the server cannot read one way only is refused and the connection closed, so what
// follows is never taken for a request of its own.
TEST_F(ConnectionTest, FramingGivesTheStatusAndWhetherTheConnectionStaysOpen) {
  server.routes.input = [](std::string) { return true; };
  const struct {
    const char* name;
    std::string request;
    int status;
    bool staysOpen;
    const char* headerLine = nullptr;  // a line the answer's head must hold
  } cases[] = {
      {"HTTP/1.1", hello, 200, true, "Connection: keep-alive"},
      {"HTTP/1.1 with Connection: close", "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\r\nConnection: close\r\n\r\n", 200,
       false, "Connection: close"},
      {"HTTP/1.0", "GET /hello HTTP/1.0\r\nHost: 10.0.0.2\r\n\r\n", 200, false, "Connection: close"},
      {"HTTP/1.0 with keep-alive", "GET /hello HTTP/1.0\r\nHost: 10.0.0.2\r\nConnection: Keep-Alive\r\n\r\n", 200,
       true, "Connection: keep-alive"},
      {"HTTP/1.0 with Connection: close", "GET /hello HTTP/1.0\r\nHost: 10.0.0.2\r\nConnection: close\r\n\r\n",
       200, false},
      {"chunked body",
       "POST /input HTTP/1.1\r\nHost: 10.0.0.2\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 501, false,
       "Connection: close"},
      {"transfer coding and a length",
       "POST /input HTTP/1.1\r\nHost: 10.0.0.2\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nab", 501,
       false},
      {"NUL in a header value", "GET /hello HTTP/1.1\r\nHost: 10.0.0.2" + std::string(1, '\0') + "\r\n\r\n", 400,
       false},
      {"bare CR in a header value", "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\rX: y\r\n\r\n", 400, false},
      {"obsolete folded line", "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\r\nX-A: 1\r\n 2\r\n\r\n", 400, false},
      {"HTTP/2.0", "GET /hello HTTP/2.0\r\nHost: 10.0.0.2\r\n\r\n", 400, false},
      {"HTTP/0.9", "GET /hello\r\n\r\n", 400, false},
      {"two spaces in the request line", "GET  /hello HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n", 400, false},
      {"a space after the version", "GET /hello HTTP/1.1 \r\nHost: 10.0.0.2\r\n\r\n", 400, false},
      // Framing is judged before the guards look at the request.
      {"a web page's malformed request", "GET  /hello HTTP/1.1\r\nHost: example.com\r\nOrigin: x\r\n\r\n", 400,
       false},
      {"a web page's chunked body",
       "POST /input HTTP/1.1\r\nHost: example.com\r\nOrigin: x\r\nTransfer-Encoding: chunked\r\n\r\n", 501, false},
      {"a web page's request", "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\r\nOrigin: x\r\n\r\n", 403, false},
      {"no token", "POST /input HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n", 401, true, "WWW-Authenticate: Bearer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto connection = connect();
    auto answer = exchange(*connection, c.request);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 " + std::to_string(c.status));
    if (c.headerLine) {
      EXPECT_NE(answer.substr(0, answer.find("\r\n\r\n") + 2).find(std::string("\r\n") + c.headerLine + "\r\n"),
                std::string::npos);
    }
    EXPECT_EQ(connection->reading(), c.staysOpen);
    EXPECT_EQ(connection->cancelled(), !c.staysOpen);
    settle();  // a closed connection leaves room for the next case's under the per-source limit
  }
}

TEST_F(ConnectionTest, AFullInputQueueIsAnswered429WithARetryAndTheConnectionStays) {
  bool full = true;
  server.routes.input = [&](std::string) { return !full; };
  auto connection = connect();
  const std::string command = "POST /input HTTP/1.1\r\nHost: 10.0.0.2\r\nAuthorization: Bearer good\r\n"
                              "Content-Length: 2\r\n\r\n{}";
  auto answer = exchange(*connection, command);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\n{\"retry\":1}")) << answer;
  EXPECT_TRUE(connection->reading());
  full = false;
  EXPECT_TRUE(exchange(*connection, command).starts_with("HTTP/1.1 204 No Content\r\n"));
}

// A body the computer cannot carry out at all is answered with its error word and never queued;
// every other body still is, and the connection stays.
TEST_F(ConnectionTest, ARefusedInputIsAnswered501WithItsWordAndNotQueued) {
  std::vector<std::string> queued;
  server.routes.input = [&](std::string body) {
    queued.push_back(std::move(body));
    return true;
  };
  server.routes.refuseInput = [](std::string_view body) -> std::optional<std::string> {
    if (body == "no") return "curtain";
    return std::nullopt;
  };
  auto connection = connect();
  auto command = [](const std::string& body) {
    return "POST /input HTTP/1.1\r\nHost: 10.0.0.2\r\nAuthorization: Bearer good\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  auto answer = exchange(*connection, command("no"));
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 501 Not Implemented\r\nContent-Type: application/json\r\n")) << answer;
  EXPECT_TRUE(answer.ends_with("\r\n\r\n{\"error\":\"curtain\"}")) << answer;
  EXPECT_TRUE(connection->reading());
  EXPECT_TRUE(exchange(*connection, command("{}")).starts_with("HTTP/1.1 204 No Content\r\n"));
  EXPECT_EQ(queued, std::vector<std::string>{"{}"});
}

TEST_F(ConnectionTest, PipelinedRequestsAreAnsweredOneAfterAnother) {
  auto connection = connect();
  connection->deliver(hello + "GET /other HTTP/1.1\r\nHost: 10.0.0.2\r\n\r\n");
  ASSERT_EQ(connection->sent.size(), 1u);
  EXPECT_TRUE(connection->sent[0].starts_with("HTTP/1.1 200 OK"));
  connection->sendDone();
  ASSERT_EQ(connection->sent.size(), 2u);
  EXPECT_TRUE(connection->sent[1].starts_with("HTTP/1.1 404 Not Found"));
}

TEST_F(ConnectionTest, MalformedRequestGets400AndTheConnectionCloses) {
  auto connection = connect();
  auto answer = exchange(*connection, "GET / HTTP/1.1\r\nOrigin : x\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400 Bad Request\r\n"));
  EXPECT_NE(answer.find("Connection: close"), std::string::npos);
  EXPECT_TRUE(connection->cancelled());
}

TEST_F(ConnectionTest, ReadEndsCancelTheConnection) {
  auto finished = connect();
  finished->deliver("", true);
  EXPECT_TRUE(finished->cancelled());
  auto failed = connect();
  failed->deliver("GET", false, std::make_error_code(std::errc::connection_reset));
  EXPECT_TRUE(failed->cancelled());
  EXPECT_EQ(server.conns.size(), 2u) << "until the transport reports the ends";
  settle();
  EXPECT_TRUE(server.conns.empty());
}

TEST_F(ConnectionTest, SendErrorCancelsTheConnection) {
  auto connection = connect();
  connection->deliver(hello);
  connection->sendDone(std::make_error_code(std::errc::broken_pipe));
  EXPECT_TRUE(connection->cancelled());
}

TEST_F(ConnectionTest, SixteenConnectionsPerSourceAndOneSlashSixtyFourIsOneSource) {
  for (const char* base : {"10.0.0.9", "2001:db8:1:2::"}) {
    SCOPED_TRACE(base);
    closeAll();
    std::vector<std::shared_ptr<FakeTransport>> open;
    for (int i = 0; i < 16; ++i) {
      bool v6 = std::string(base).find(':') != std::string::npos;
      open.push_back(connect(v6 ? std::string(base) + std::to_string(i + 1) : base));
      EXPECT_FALSE(open.back()->cancelled());
    }
    auto seventeenth = connect(std::string(base).find(':') != std::string::npos ? "2001:db8:1:2:9::1" : base);
    EXPECT_TRUE(seventeenth->cancelled());
    EXPECT_EQ(server.conns.size(), 16u);
    EXPECT_FALSE(connect("10.9.9.9")->cancelled());
  }
}

TEST_F(ConnectionTest, FullTableEvictsTheOldestConnectionNotWorthKeeping) {
  std::vector<std::shared_ptr<FakeTransport>> open;
  for (int i = 0; i < 32; ++i) {
    open.push_back(connect("10.0.1." + std::to_string(i)));
    if (i != 5) exchange(*open.back(), authedHello);
  }
  auto newcomer = connect("10.0.2.1");
  EXPECT_FALSE(newcomer->cancelled());
  for (int i = 0; i < 32; ++i) EXPECT_EQ(open[i]->cancelled(), i == 5) << i;
  EXPECT_EQ(server.conns.size(), 32u);
}

TEST_F(ConnectionTest, FullTableOfStreamsRefusesTheNewcomer) {
  for (int i = 0; i < 32; ++i) {
    connect("10.0.1." + std::to_string(i));
    server.conns.back()->streaming = true;
  }
  EXPECT_TRUE(connect("10.0.2.1")->cancelled());
  EXPECT_EQ(server.conns.size(), 32u);
}

TEST_F(ConnectionTest, APhoneNoLongerTrustedLosesEveryConnectionItsStreamIncluded) {
  server.trusted.emplace(tHash("other"), "Tablet");
  server.routes.stream = [](const std::shared_ptr<Conn>&) {};
  auto idle = connect();
  exchange(*idle, authedHello);
  auto stream = connect();
  stream->deliver("GET /stream HTTP/1.1\r\nHost: 10.0.0.2\r\nAuthorization: Bearer good\r\n\r\n");
  ASSERT_TRUE(server.conns.back()->streaming);
  auto otherPhone = connect();
  exchange(*otherPhone, "GET /hello HTTP/1.1\r\nHost: 10.0.0.2\r\nAuthorization: Bearer other\r\n\r\n");
  auto anonymous = connect();
  exchange(*anonymous, hello);

  closeUntrusted(server);
  EXPECT_FALSE(idle->cancelled() || stream->cancelled()) << "the phone is still trusted";
  server.trusted.erase(tHash("good"));
  closeUntrusted(server);
  EXPECT_TRUE(idle->cancelled());
  EXPECT_TRUE(stream->cancelled());
  EXPECT_FALSE(otherPhone->cancelled());
  EXPECT_FALSE(anonymous->cancelled());
  settle();
  EXPECT_EQ(server.conns.size(), 2u);
}

// The greeting is made once per server, so each name gets a trusted phone's greeting, made afresh.
TEST_F(ConnectionTest, GreetingNamesTheComputerOrSaysComputerWhenItHasNoName) {
  for (auto [name, shown] : {std::pair{"Anna's laptop", "Anna's laptop"}, std::pair{"", "Computer"}}) {
    server.computerName = name;
    auto connection = connect();
    auto answer = exchange(*connection, authedHello);
    EXPECT_NE(answer.find(R"("name":")" + std::string(shown) + '"'), std::string::npos) << answer;
  }
}

TEST_F(ConnectionTest, ZoneSuffixIsCutFromTheShownAddress) {
  connect("fe80::1%eth0");
  EXPECT_EQ(server.conns.back()->shownIP, "fe80::1");
}

}  // namespace
}  // namespace vistrelo
