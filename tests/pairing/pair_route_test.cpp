#include "server/pairing/pair_route.h"

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/hex.h"
#include "base/status_line.h"
#include "base/trust_files.h"
#include "server/network/connection.h"
#include "server/pairing/commitment.h"
#include "server/pairing/pairing_window.h"
#include "tests/support/fake_transport.h"
#include "tests/support/hand_clock.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

MATCHER_P(OfKind, kind, "") { return parseStatusLine(arg).kind == kind; }

const std::string fingerprint = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
const std::string token = "the phone's bearer token";
const std::string phoneNonce = "0123456789abcdef0123456789abcdef";
constexpr const char* phone = "10.0.0.2";
constexpr const char* other = "10.0.0.3";

struct Answer {
  int code = 0;
  std::string contentType;
  json body;
};

/// The server side of pairing fed through real connections, with a hand-moved clock whose
/// timers fire as it passes them.
class PairingTest : public ::testing::Test {
 public:
  void SetUp() override {
    server.config.folder = DataFolder::forHome(home.path());
    server.fingerprint = fingerprint;
    server.after = clock.timers();
    server.lanAddresses = [] { return std::vector<std::string>{}; };
    server.routes.pair = [this](const Conn& conn, const Req& req) {
      return pairRoute(server, pairing, conn, req);
    };
    pairing.now = [this] { return clock.now; };
    ::testing::internal::CaptureStdout();
  }
  void TearDown() override { keepFailures(::testing::internal::GetCapturedStdout()); }

  // GoogleTest reports failures on standard output too, so after one they are passed on.
  void keepFailures(const std::string& captured) {
    if (HasFailure()) std::cerr << captured;
  }

  /// Status lines printed since the last call.
  std::vector<std::string> lines() {
    std::string out = ::testing::internal::GetCapturedStdout();
    keepFailures(out);
    ::testing::internal::CaptureStdout();
    std::vector<std::string> split;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
      split.push_back(out.substr(at, end - at));
    }
    return split;
  }

  /// One request on a connection of its own, as a phone at that address sends it.
  Answer request(const std::string& method, const std::string& path, const std::string& body,
                const std::string& from = phone, const std::string& extra = "") {
    auto connection = std::make_shared<test::FakeTransport>(q, from);
    serve(server, connection);
    connection->deliver(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                        extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    Answer reply;
    if (connection->sent.empty()) return reply;
    const std::string& message = connection->sent.front();
    reply.code = std::stoi(message.substr(9, 3));
    auto type = message.find("Content-Type: ") + 14;
    reply.contentType = message.substr(type, message.find("\r\n", type) - type);
    auto text = message.substr(message.find("\r\n\r\n") + 4);
    reply.body = text.empty() ? json() : json::parse(text, nullptr, false);
    connection->sendDone();
    q.poll();  // the closed connection leaves the table on a later turn
    q.restart();
    return reply;
  }
  Answer post(const std::string& path, const json& body, const std::string& from = phone) {
    return request("POST", path, body.dump(), from);
  }

  json startBody(const std::string& t = tHash(token)) { return {{"t", t}, {"n", "Anna's phone"}}; }

  /// Starts a session; its sid, or empty when refused.
  std::string start(const std::string& from = phone) {
    Answer reply = post("/pair/start", startBody(), from);
    return reply.code == 200 ? reply.body["sid"].get<std::string>() : "";
  }
  [[nodiscard]] std::string pin() const { return pairing.inSession() ? pairing.session.pin : ""; }

  std::string phoneCommitment(int i, char digit, const std::string& nonce = phoneNonce) {
    return commitment("P", fingerprint, tHash(token), i, digit, *hexString(nonce));
  }
  Answer commit(const std::string& sid, int i, char digit, const std::string& from = phone) {
    return post("/pair/commit", {{"sid", sid}, {"i", i}, {"c", phoneCommitment(i, digit)}}, from);
  }
  Answer reveal(const std::string& sid, int i, const std::string& from = phone) {
    return post("/pair/reveal", {{"sid", sid}, {"i", i}, {"n", phoneNonce}}, from);
  }
  /// Exchanges digit i with the true code; the reveal's reply.
  Answer digit(const std::string& sid, int i) {
    std::string code = pin();
    EXPECT_EQ(commit(sid, i, code[i]).code, 200);
    return reveal(sid, i);
  }

  std::size_t failures(const std::string& source = phone) {
    auto found = pairing.fails.find(source);
    return found == pairing.fails.end() ? 0 : found->second.ts.size();
  }

  asio::io_context q;
  test::TempFolder home;
  Server server{.q = q};
  Pairing pairing;
  test::HandClock clock{1.7e9};
};

TEST_F(PairingTest, APhoneThatKnowsTheCodeIsTrustedAndEveryDigitIsProvenBothWays) {
  pairing.fails[phone] = Fail{.ts = {clock.now - 100}, .until = clock.now - 70};
  Answer started = post("/pair/start", {{"t", tHash(token)}, {"n", "Anna's phone"}, {"loc", {48.2, 16.37}}});
  ASSERT_EQ(started.code, 200);
  std::string sid = started.body["sid"];
  EXPECT_TRUE(isHex(sid, 16));
  std::string code = pin();
  EXPECT_THAT(lines(), ElementsAre(lines::pairOpen(), lines::pairFrom("10.0.0.2", Coordinate{48.2, 16.37}),
                                   lines::pair(code, "Anna's phone")));

  for (int i = 0; i < 6; ++i) {
    Answer committed = commit(sid, i, code[i]);
    ASSERT_EQ(committed.code, 200) << i;
    Answer revealed = reveal(sid, i);
    ASSERT_EQ(revealed.code, 200) << i;
    // The phone checks that the computer was bound to the same digit before it showed its nonce.
    std::string computerNonce = revealed.body["n"];
    ASSERT_TRUE(isHex(computerNonce, 32));
    EXPECT_EQ(committed.body["c"], commitment("M", fingerprint, tHash(token), i, code[i], *hexString(computerNonce)));
    EXPECT_EQ(revealed.body.contains("done"), i == 5) << i;
  }
  EXPECT_THAT(lines(), ElementsAre(lines::paired("Anna's phone"), lines::pairEnd(), lines::pairClosed()));
  EXPECT_FALSE(pairing.inSession());
  EXPECT_FALSE(pairing.windowOpen());
  EXPECT_FALSE(pairing.fails.contains(phone));
  Devices expected{{tHash(token), "Anna's phone"}};
  EXPECT_EQ(loadDevices(server.config.folder.trustFile()), expected);
  EXPECT_EQ(loadDevices(server.config.folder.knownFile()), expected);

  Answer hello = request("GET", "/hello", "", phone, "Authorization: Bearer " + token + "\r\n");
  EXPECT_EQ(hello.body["ok"], true);
}

// The picture is held before the code goes out and released after the session ended, however
// it ends: the app shows the prompt only on reading the code's line and hides it on PAIR-END.
TEST_F(PairingTest, TheCodeIsShownOnlyInsideAHoldHoweverTheSessionEnds) {
  struct Case {
    const char* name;
    std::function<void(PairingTest&, const std::string& sid)> end;
  } cases[] = {
      {"paired", [](PairingTest& t, const std::string& sid) { for (int i = 0; i < 6; ++i) (void)t.digit(sid, i); }},
      {"wrong digit",
       [](PairingTest& t, const std::string& sid) {
         (void)t.commit(sid, 0, t.pin()[0] == '0' ? '1' : '0');
         (void)t.reveal(sid, 0);
       }},
      {"cancelled by the phone", [](PairingTest& t, const std::string& sid) { (void)t.post("/pair/cancel", {{"sid", sid}}); }},
      {"cancelled at the computer", [](PairingTest& t, const std::string&) { handleCancelSignal(t.server, t.pairing); }},
      {"the window's end", [](PairingTest& t, const std::string&) { t.clock.advance(121); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pairing = Pairing{.now = [this] { return clock.now; }};
    std::vector<std::string> seen;
    pairing.codeShown = [&](bool shown) {
      for (auto& line : lines()) seen.push_back(line);
      seen.push_back(shown ? "hold" : "release");
    };
    std::string sid = start();
    ASSERT_FALSE(sid.empty());
    std::string code = pin();
    c.end(*this, sid);
    for (auto& line : lines()) seen.push_back(line);
    auto hold = std::find(seen.begin(), seen.end(), "hold");
    auto shown = std::find(seen.begin(), seen.end(), lines::pair(code, "Anna's phone"));
    auto ended = std::find(seen.begin(), seen.end(), lines::pairEnd());
    ASSERT_NE(shown, seen.end());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "hold"), 1);
    EXPECT_EQ(hold + 1, shown);
    ASSERT_NE(ended, seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "release"), ended + 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "release"), 1);
    clock.advance(200);  // every timer of this case runs out before the next
    (void)lines();
  }
}

// The files were changed after the server read them at its start: one phone blocked, one
// removed. A pairing adds only its own phone to the files as they are now.
TEST_F(PairingTest, APairingKeepsAPhoneBlockedOrRemovedSinceTheServerStarted) {
  const std::string blocked(64, 'b'), removed(64, 'd'), kept(64, 'e');
  server.trusted = {{blocked, "Blocked"}, {removed, "Removed"}, {kept, "Kept"}};
  ASSERT_TRUE(makeDataDir(server.config.folder));
  test::putFile(server.config.folder.trustFile(), encodeDevices({{kept, "Kept"}}));
  test::putFile(server.config.folder.knownFile(), encodeDevices({{blocked, "Blocked"}, {kept, "Kept"}}));

  std::string sid = start();
  for (int i = 0; i < 6; ++i) ASSERT_EQ(digit(sid, i).code, 200) << i;

  const Devices trusted{{kept, "Kept"}, {tHash(token), "Anna's phone"}};
  EXPECT_EQ(loadDevices(server.config.folder.trustFile()), trusted);
  EXPECT_EQ(server.trusted, trusted);
  EXPECT_EQ(loadDevices(server.config.folder.knownFile()),
            (Devices{{blocked, "Blocked"}, {kept, "Kept"}, {tHash(token), "Anna's phone"}}));
}

// The proof succeeded but the device could not be stored: the phone must not believe it is
// paired, and nothing of the pairing is kept.
TEST_F(PairingTest, AFailedWriteOfTheTrustedDevicesIsNoPairing) {
  pairing.fails[phone] = Fail{.ts = {clock.now - 100}, .until = clock.now - 70};
  std::string sid = start();
  (void)lines();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(digit(sid, i).code, 200) << i;
  std::filesystem::create_directories(server.config.folder.trustFile().string() + ".tmp");

  Answer last = digit(sid, 5);
  EXPECT_EQ(last.code, 500);
  EXPECT_EQ(last.body, (json{{"error", "save"}}));
  EXPECT_THAT(lines(), ElementsAre(lines::pairNotSaved("Anna's phone"), lines::pairEnd()));
  EXPECT_TRUE(server.trusted.empty());
  EXPECT_FALSE(std::filesystem::exists(server.config.folder.trustFile()));
  EXPECT_FALSE(std::filesystem::exists(server.config.folder.knownFile()));
  EXPECT_FALSE(pairing.inSession());
  EXPECT_TRUE(pairing.windowOpen()) << "the user may try again";
  EXPECT_EQ(failures(), 1u) << "neither a failure of the phone nor a success";

  Answer hello = request("GET", "/hello", "", phone, "Authorization: Bearer " + token + "\r\n");
  EXPECT_EQ(hello.body["ok"], false);
}

TEST_F(PairingTest, StartRefusesWhatIsNotAWellFormedRequest) {
  struct Case {
    const char* what;
    std::string body;
    bool manual;
    int code;
    json answer;
  };
  const std::string valid = tHash(token);
  std::string upper = valid;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  const Case cases[] = {
      {"manual mode, window closed", json{{"t", valid}}.dump(), true, 403, {{"error", "closed"}}},
      {"manual mode comes first", "", true, 403, {{"error", "closed"}}},
      {"upper-case hex", json{{"t", upper}}.dump(), false, 400, {{"error", "bad"}}},
      {"63 digits", json{{"t", valid.substr(1)}}.dump(), false, 400, {{"error", "bad"}}},
      {"not a string", R"({"t": 5})", false, 400, {{"error", "bad"}}},
      {"no t", R"({"n": "x"})", false, 400, {{"error", "bad"}}},
      {"broken JSON", R"({"t": ")" + valid, false, 400, {{"error", "bad"}}},
      {"not an object", "[1]", false, 400, {{"error", "bad"}}},
  };
  for (const auto& c : cases) {
    server.config.manualPair = c.manual;
    Answer reply = request("POST", "/pair/start", c.body);
    EXPECT_EQ(reply.code, c.code) << c.what;
    EXPECT_EQ(reply.body, c.answer) << c.what;
    EXPECT_EQ(reply.contentType, "application/json") << c.what;
    EXPECT_THAT(lines(), IsEmpty()) << c.what;
    EXPECT_FALSE(pairing.windowOpen()) << c.what;
  }
}

TEST_F(PairingTest, NameAndLocationFallBackWhenMissingOrUnusable) {
  ASSERT_EQ(post("/pair/start", {{"t", tHash(token)}, {"loc", {91, 0}}}).code, 200);
  EXPECT_THAT(lines(), ElementsAre(lines::pairOpen(), lines::pairFrom("10.0.0.2", std::nullopt), lines::pair(pin(), "iPhone")));
}

TEST_F(PairingTest, ASecondStartFromTheSamePhoneReplacesItsSessionUntilADigitPasses) {
  std::string first = start();
  ASSERT_EQ(commit(first, 0, pin()[0]).code, 200);
  (void)lines();
  std::string second = start();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_THAT(lines(), ElementsAre(OfKind(StatusLine::Kind::PairFrom), lines::pair(pin(), "Anna's phone")));

  EXPECT_EQ(commit(first, 0, '0').body, json({{"error", "session"}}));
  EXPECT_EQ(failures(), 0u);
  EXPECT_THAT(lines(), IsEmpty());

  EXPECT_EQ(digit(second, 0).code, 200);
  clock.advance(20);
  EXPECT_EQ(post("/pair/start", startBody()).body, json({{"retry", 100}}));
  EXPECT_EQ(post("/pair/start", startBody(), other).body, json({{"retry", 100}}));
  EXPECT_EQ(pairing.session.sid, second);
}

TEST_F(PairingTest, StartWaitsForAnotherPhonesSessionAndForTheWindowsEnd) {
  ASSERT_FALSE(start().empty());
  clock.advance(30.5);
  EXPECT_EQ(post("/pair/start", startBody(), other).body, json({{"retry", 90}}));
  (void)post("/pair/cancel", {{"sid", pairing.session.sid}});
  clock.advance(120 - 30.5 - 3.2);
  Answer late = post("/pair/start", startBody(), other);
  EXPECT_EQ(late.code, 429);
  EXPECT_EQ(late.body, json({{"retry", 4}}));
}

// A phone that pairs right after another finds the window closed by that success, and a phone
// may reopen it only once the gap since the last automatic opening has passed.
TEST_F(PairingTest, APairingClosesTheWindowAndTheNextPhoneWaitsForTheGapBetweenOpenings) {
  std::string sid = start();
  clock.advance(12);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(digit(sid, i).code, 200) << i;
  EXPECT_FALSE(pairing.windowOpen());
  EXPECT_EQ(post("/pair/start", startBody(), other).body, json({{"retry", 18}}));
  EXPECT_EQ(post("/pair/start", startBody()).body, json({{"retry", 18}}));
  clock.advance(18);
  EXPECT_EQ(post("/pair/start", startBody(), other).code, 200);
}

// The phone hears of a pairing the computer ended only at its next step, which looks like a
// step for a session that does not exist, and counts against nobody.
TEST_F(PairingTest, APairingEndedAtTheComputerAnswersThePhonesNextStepAsAnUnknownSession) {
  const std::pair<const char*, std::function<void()>> endings[] = {
      {"cancelled on the computer", [this] { handleCancelSignal(server, pairing); }},
      {"the window's end", [this] { clock.advance(120); }},
  };
  for (const auto& [what, end] : endings) {
    handleOpenSignal(server, pairing);
    std::string sid = start();
    ASSERT_EQ(commit(sid, 0, pin()[0]).code, 200) << what;
    end();
    Answer next = reveal(sid, 0);
    EXPECT_EQ(next.code, 403) << what;
    EXPECT_EQ(next.body, json({{"error", "session"}})) << what;
    EXPECT_EQ(failures(), 0u) << what;
  }
}

TEST_F(PairingTest, AFullTableOfLockedSourcesTurnsNewSourcesAway) {
  for (int j = 0; j < 64; ++j) pairing.fails["192.168.0." + std::to_string(j)] = {.ts = {clock.now}, .until = clock.now + 5};
  handleOpenSignal(server, pairing);
  EXPECT_EQ(post("/pair/start", startBody()).body, json({{"retry", 60}}));
  pairing.fails[phone] = {.ts = {clock.now}, .until = clock.now - 1};
  EXPECT_EQ(post("/pair/start", startBody()).code, 200);
}

TEST_F(PairingTest, EveryBrokenStepEndsTheSessionAndCountsAgainstTheSource) {
  struct Case {
    const char* what;
    std::function<Answer(PairingTest&, const std::string& sid)> step;
    const char* error;
  };
  const Case cases[] = {
      {"commit for the next digit", [](PairingTest& t, const std::string& sid) { return t.commit(sid, 1, '0'); }, "session"},
      {"commit without i", [](PairingTest& t, const std::string& sid) {
         return t.post("/pair/commit", {{"sid", sid}, {"c", t.phoneCommitment(0, '0')}}); }, "session"},
      {"i as text", [](PairingTest& t, const std::string& sid) {
         return t.post("/pair/commit", {{"sid", sid}, {"i", "0"}, {"c", t.phoneCommitment(0, '0')}}); }, "session"},
      {"i as a fraction", [](PairingTest& t, const std::string& sid) {
         return t.request("POST", "/pair/commit", R"({"sid":")" + sid + R"(","i":0.0,"c":")" + t.phoneCommitment(0, '0') + "\"}"); }, "session"},
      {"commit twice", [](PairingTest& t, const std::string& sid) { (void)t.commit(sid, 0, '0'); return t.commit(sid, 0, '0'); }, "session"},
      {"upper-case commitment", [](PairingTest& t, const std::string& sid) {
         std::string c = t.phoneCommitment(0, '0');
         std::transform(c.begin(), c.end(), c.begin(), ::toupper);
         return t.post("/pair/commit", {{"sid", sid}, {"i", 0}, {"c", c}}); }, "session"},
      {"short commitment", [](PairingTest& t, const std::string& sid) {
         return t.post("/pair/commit", {{"sid", sid}, {"i", 0}, {"c", "ab"}}); }, "session"},
      {"reveal before commit", [](PairingTest& t, const std::string& sid) { return t.reveal(sid, 0); }, "session"},
      {"reveal for another digit", [](PairingTest& t, const std::string& sid) { (void)t.commit(sid, 0, t.pin()[0]); return t.reveal(sid, 1); }, "session"},
      {"nonce of 31 digits", [](PairingTest& t, const std::string& sid) {
         (void)t.commit(sid, 0, t.pin()[0]);
         return t.post("/pair/reveal", {{"sid", sid}, {"i", 0}, {"n", phoneNonce.substr(1)}}); }, "wrong"},
      {"nonce not a string", [](PairingTest& t, const std::string& sid) {
         (void)t.commit(sid, 0, t.pin()[0]);
         return t.post("/pair/reveal", {{"sid", sid}, {"i", 0}, {"n", 5}}); }, "wrong"},
      {"wrong digit", [](PairingTest& t, const std::string& sid) {
         (void)t.commit(sid, 0, t.pin()[0] == '9' ? '0' : t.pin()[0] + 1);
         return t.reveal(sid, 0); }, "wrong"},
      {"another nonce than committed to", [](PairingTest& t, const std::string& sid) {
         (void)t.commit(sid, 0, t.pin()[0]);
         return t.post("/pair/reveal", {{"sid", sid}, {"i", 0}, {"n", std::string(32, 'f')}}); }, "wrong"},
  };
  for (const auto& c : cases) {
    pairing.fails.clear();
    pairing.windowFails = 0;
    std::string sid = start();
    ASSERT_FALSE(sid.empty()) << c.what;
    (void)lines();
    Answer reply = c.step(*this, sid);
    EXPECT_EQ(reply.code, 403) << c.what;
    EXPECT_EQ(reply.body, json({{"error", c.error}})) << c.what;
    EXPECT_FALSE(pairing.inSession()) << c.what;
    EXPECT_EQ(failures(), 1u) << c.what;
    EXPECT_THAT(lines(), ElementsAre(lines::pairEnd())) << c.what;
  }
}

TEST_F(PairingTest, StepsWithoutTheSessionAreRefusedWithoutCounting) {
  EXPECT_EQ(commit("0123456789abcdef", 0, '0').body, json({{"error", "session"}}));
  std::string sid = start();
  (void)lines();
  const json bodies[] = {{{"sid", "0123456789abcdef"}, {"i", 0}, {"c", phoneCommitment(0, '0')}},
                         {{"i", 0}, {"c", phoneCommitment(0, '0')}},
                         {{"sid", 7}, {"i", 0}}};
  for (const auto& body : bodies) {
    EXPECT_EQ(post("/pair/commit", body).body, json({{"error", "session"}})) << body.dump();
    EXPECT_EQ(post("/pair/reveal", body).body, json({{"error", "session"}})) << body.dump();
  }
  EXPECT_EQ(commit(sid, 0, '0', other).code, 200) << "the sid, not the address, names the session";
  EXPECT_EQ(failures(), 0u);
  EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(PairingTest, TheSecondWrongCodeLocksTheSourceForThirtySeconds) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string sid = start();
    ASSERT_FALSE(sid.empty()) << attempt;
    (void)commit(sid, 0, pin()[0] == '9' ? '0' : pin()[0] + 1);
    ASSERT_EQ(reveal(sid, 0).code, 403);
  }
  EXPECT_EQ(pairing.fails[phone].until, clock.now + 30);
  clock.advance(10.5);
  EXPECT_EQ(post("/pair/start", startBody()).body, json({{"retry", 20}}));
  EXPECT_EQ(post("/pair/commit", {{"sid", "x"}}).body, json({{"retry", 20}}));
  auto saved = test::readFile(server.config.folder.lockFile());
  ASSERT_TRUE(saved);
  EXPECT_THAT(*saved, ::testing::HasSubstr(phone));
}

TEST_F(PairingTest, SessionsExpireByTheirTimerOrAtTheNextRequest) {
  (void)start();
  clock.advance(60);
  handleOpenSignal(server, pairing);
  (void)lines();
  clock.advance(60.4);
  EXPECT_TRUE(pairing.inSession());
  clock.advance(0.2);
  EXPECT_FALSE(pairing.inSession());
  EXPECT_THAT(lines(), ElementsAre(lines::pairEnd()));

  std::string second = start();
  pairing.session.until = clock.now - 1;  // its timer has not run yet
  (void)lines();
  EXPECT_EQ(commit(second, 0, '0').body, json({{"error", "session"}}));
  EXPECT_THAT(lines(), ElementsAre(lines::pairEnd()));
  EXPECT_EQ(failures(), 0u);
}

TEST_F(PairingTest, TheWindowsEndEndsItsSession) {
  (void)start();
  (void)lines();
  clock.advance(120);
  EXPECT_THAT(lines(), ElementsAre(lines::pairClosed(), lines::pairEnd()));
  clock.advance(1);
  EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(PairingTest, AReplacedSessionsTimerLeavesItsSuccessorAlone) {
  (void)start();
  clock.advance(60);
  handleOpenSignal(server, pairing);
  std::string second = start();
  clock.advance(61);
  ASSERT_TRUE(pairing.inSession());
  EXPECT_EQ(pairing.session.sid, second);
}

TEST_F(PairingTest, CancelAnswersNoContentAndEndsOnlyItsOwnSession) {
  std::string sid = start();
  (void)lines();
  const std::string bodies[] = {"", R"({"sid":"0123456789abcdef"})", R"({"sid":5})", "nonsense"};
  for (const auto& body : bodies) {
    Answer reply = request("POST", "/pair/cancel", body);
    EXPECT_EQ(reply.code, 204) << body;
    EXPECT_EQ(reply.contentType, "text/plain") << body;
  }
  EXPECT_THAT(lines(), IsEmpty());
  EXPECT_EQ(post("/pair/cancel", {{"sid", sid}}).code, 204);
  EXPECT_THAT(lines(), ElementsAre(lines::pairEnd()));
  EXPECT_TRUE(pairing.windowOpen());
  EXPECT_EQ(failures(), 0u);
}

TEST_F(PairingTest, LeavesOtherMethodsAndPathsToTheRouter) {
  EXPECT_EQ(request("GET", "/pair/start", startBody().dump()).code, 404);
  EXPECT_EQ(post("/pair/other", startBody()).code, 404);
  EXPECT_EQ(post("/pairing/start", startBody()).code, 404);
  EXPECT_FALSE(pairing.windowOpen());
}

TEST_F(PairingTest, TheWindowClosesOnlyByItsLatestOpening) {
  handleOpenSignal(server, pairing);
  clock.advance(100);
  handleOpenSignal(server, pairing);
  clock.advance(119);
  EXPECT_THAT(lines(), ElementsAre(lines::pairOpen(), lines::pairOpen()));
  clock.advance(1);
  EXPECT_THAT(lines(), ElementsAre(lines::pairClosed()));
  clock.advance(500);
  EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(PairingTest, CancelSignalEndsTheSessionBeforeClosingAndIsSilentWhenIdle) {
  handleCancelSignal(server, pairing);
  EXPECT_THAT(lines(), IsEmpty());
  (void)start();
  (void)lines();
  handleCancelSignal(server, pairing);
  EXPECT_THAT(lines(), ElementsAre(lines::pairEnd(), lines::pairClosed()));
  EXPECT_FALSE(pairing.windowOpen());
}

TEST_F(PairingTest, AutomaticOpeningsAreThirtySecondsApart) {
  (void)start();
  handleCancelSignal(server, pairing);
  clock.advance(10);
  EXPECT_EQ(post("/pair/start", startBody()).body, json({{"retry", 20}}));
  clock.advance(20);
  EXPECT_EQ(post("/pair/start", startBody()).code, 200);
}

TEST_F(PairingTest, SixFailedSessionsCloseTheWindowAndBanAutomaticOpening) {
  handleOpenSignal(server, pairing);
  for (int session = 0; session < 6; ++session) {
    std::string from = "10.0.1." + std::to_string(session);
    std::string sid = start(from);
    ASSERT_FALSE(sid.empty()) << session;
    (void)lines();
    (void)commit(sid, 1, '0', from);
    std::vector<std::string> expected{lines::pairEnd()};
    if (session == 5) expected.push_back(lines::pairClosed());
    EXPECT_EQ(lines(), expected) << session;
  }
  EXPECT_FALSE(pairing.windowOpen());
  clock.advance(50);
  EXPECT_EQ(post("/pair/start", startBody()).body, json({{"retry", 550}}));
  handleOpenSignal(server, pairing);
  EXPECT_EQ(pairing.windowFails, 0);
  EXPECT_EQ(post("/pair/start", startBody()).code, 200);
}

TEST_F(PairingTest, ManualModeNeverOpensTheWindowItself) {
  server.config.manualPair = true;
  EXPECT_EQ(post("/pair/start", startBody()).body, json({{"error", "closed"}}));
  handleOpenSignal(server, pairing);
  EXPECT_EQ(post("/pair/start", startBody()).code, 200);
  EXPECT_THAT(lines(), ElementsAre(lines::pairOpen(), OfKind(StatusLine::Kind::PairFrom), OfKind(StatusLine::Kind::Pair)));
}

}  // namespace
}  // namespace vistrelo
