// Pairing against the built server: the phone tool typing the code the server printed, every
// refusal of the protocol over real TLS, the window's signals, and a lock-out that outlives a
// restart.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/child_process.h"
#include "base/crypto.h"
#include "base/hex.h"
#include "base/status_line.h"
#include "tests/system/harness.h"

extern char** environ;

namespace vistrelo::test {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string token = "a bearer token of the test's phone";
const std::string nonceHex = "00112233445566778899aabbccddeeff";

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// The commitment as the phone computes it, spelt out here for a third time.
std::string phoneCommitment(const std::string& fingerprint, int i, char digit,
                            const std::string& nonce = nonceHex) {
  std::string message = "P|" + fingerprint + "|" + tHash(token) + "|" + std::to_string(i) + "|" + digit;
  return hex(hmacSha256(*hexString(nonce), message));
}

/// One server in a HOME of its own, and requests to it as phones at two loopback addresses.
class Server {
 public:
  explicit Server(std::map<std::string, std::string> environment = {}) : environment_(std::move(environment)) {
    start();
  }
  void start() {
    process.reset();
    process.emplace(home.path(), ServerProcess::Options{.args = {std::to_string(port)}, .environment = environment_});
    listening = process->waitUntilListening(port);
    // Start-up ends with the capture's first report: every later line comes from the test.
    listening = listening && process->waitForLine([](const std::string& line) { return line == lines::captureRunning() || line.starts_with(lines::captureError(""));
    });
    TlsClient probe(port);
    fingerprint = probe.fingerprint();
  }
  void restart() {
    process->signal(SIGTERM);
    (void)process->wait();
    start();
  }

  Response post(const std::string& path, const json& body, const std::string& from = "127.0.0.1") {
    return request(path, body.dump(), from);
  }
  Response request(const std::string& path, const std::string& body, const std::string& from = "127.0.0.1") {
    TlsClient client(port, from);
    return client.request("POST", path, {{"Connection", "close"}}, body).value_or(Response{});
  }
  [[nodiscard]] static json body(const Response& response) { return json::parse(response.body, nullptr, false); }

  /// Waits until count lines of the kind have been written.
  bool awaitLines(StatusLine::Kind kind, std::size_t count) {
    std::size_t seen = 0;
    return count == 0 || process->waitForLine([&](const std::string& line) {
      return parseStatusLine(line).kind == kind && ++seen >= count;
    });
  }
  [[nodiscard]] std::size_t count(StatusLine::Kind kind) const {
    auto lines = process->lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return parseStatusLine(l).kind == kind; });
  }

  /// Starts a session and waits for its lines; its sid, or empty when refused.
  std::string start(const std::string& from) {
    std::size_t sessions = count(StatusLine::Kind::Pair);
    Response started = post("/pair/start", {{"t", tHash(token)}, {"n", "Test phone"}}, from);
    if (started.status != 200 || !awaitLines(StatusLine::Kind::Pair, sessions + 1)) return "";
    return body(started)["sid"].get<std::string>();
  }
  /// The code of the latest session, once there have been at least that many.
  std::string pin(std::size_t sessions = 0) {
    if (!awaitLines(StatusLine::Kind::Pair, sessions)) return "";
    auto lines = process->lines();
    auto last = std::find_if(lines.rbegin(), lines.rend(),
                             [](const std::string& l) { return parseStatusLine(l).kind == StatusLine::Kind::Pair; });
    return last == lines.rend() ? "" : parseStatusLine(*last).pin;
  }
  /// A digit other than the code's first.
  char wrongDigit() {
    char first = pin()[0];
    return first == '9' ? '0' : static_cast<char>(first + 1);
  }
  Response commit(const std::string& sid, int i, char digit) {
    return post("/pair/commit", {{"sid", sid}, {"i", i}, {"c", phoneCommitment(fingerprint, i, digit)}});
  }
  Response reveal(const std::string& sid, int i, const std::string& nonce = nonceHex) {
    return post("/pair/reveal", {{"sid", sid}, {"i", i}, {"n", nonce}});
  }
  /// Two failed sessions from this source: it is locked for 30 s. Leaves the window open.
  void failTwice() {
    for (int k = 0; k < 2; ++k) {
      std::size_t opened = count(StatusLine::Kind::PairOpen);
      std::string sid = start("127.0.0.1");
      (void)commit(sid, 0, wrongDigit());
      (void)reveal(sid, 0);
      process->signal(SIGUSR1);
      (void)awaitLines(StatusLine::Kind::PairOpen, opened + 1 + (k == 0 ? 1 : 0));
    }
  }

  /// The lines the action prints: everything before the PAIR-OPEN of a SIGUSR1 sent after it, which
  /// the server handles only after the action's requests were answered.
  std::vector<std::string> linesOf(const std::function<void()>& action) {
    std::size_t before = process->lines().size();
    action();
    process->signal(SIGUSR1);
    std::size_t index = 0;
    std::size_t marker = 0;
    bool marked = process->waitForLine([&](const std::string& line) {
      std::size_t at = index++;
      if (at < before || line != lines::pairOpen()) return false;
      marker = at;
      return true;
    }).has_value();
    if (!marked) return {"(no marker line)"};
    auto all = process->lines();
    return {all.begin() + static_cast<long>(before), all.begin() + static_cast<long>(marker)};
  }

  [[nodiscard]] std::filesystem::path dataDir() const { return home.path() / ".local/share/vistrelo"; }

  TempFolder home;
  std::uint16_t port = freePort();
  std::optional<ServerProcess> process;
  bool listening = false;
  std::string fingerprint;

 private:
  std::map<std::string, std::string> environment_;
};

/// vistrelo-phone run to its end, typing into it what feed returns once it has started.
struct PhoneRun {
  int status = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

std::string readToEnd(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return all;
}

PhoneRun runPhone(const std::filesystem::path& config, std::vector<std::string> args,
                  const std::function<std::string()>& feed = {}) {
  int input[2], output[2], errors[2];
  if (pipe(input) != 0 || pipe(output) != 0 || pipe(errors) != 0) return {};
  args.insert(args.begin(), VISTRELO_PHONE);
  auto argv = cStrings(args);
  std::vector<std::string> environment{"XDG_CONFIG_HOME=" + config.string(), "HOME=" + config.string()};
  auto envp = cStrings(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  for (int fd : {input[1], output[0], errors[0]}) posix_spawn_file_actions_addclose(&actions, fd);
  pid_t pid = -1;
  bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  close(errors[1]);
  PhoneRun run;
  if (spawned && feed) {
    std::string line = feed() + "\n";
    (void)!write(input[1], line.data(), line.size());
  }
  close(input[1]);
  // The tool writes little: standard error cannot fill its pipe while standard output is read.
  run.output = readToEnd(output[0]);
  run.errors = readToEnd(errors[0]);
  int status = 0;
  if (spawned && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

TEST(Pairing, ThePhoneToolPairsByTheCodeTheServerPrintedAndItsTokenWorksAtOnce) {
  Server server;
  ASSERT_TRUE(server.listening);
  std::string endpoint = "127.0.0.1:" + std::to_string(server.port);
  std::filesystem::path config = server.home.path() / "phone";
  std::string code;
  PhoneRun paired = runPhone(config, {"pair", endpoint, "--name", "Anna's phone", "--loc", "48.2,16.37"},
                             [&] { return code = server.pin(1); });
  ASSERT_EQ(paired.status, 0) << paired.errors;
  ASSERT_TRUE(server.process->waitForLine(lines::pairClosed()));

  auto lines = server.process->lines();
  auto open = std::find(lines.begin(), lines.end(), lines::pairOpen());
  ASSERT_NE(open, lines.end());
  EXPECT_EQ(std::vector<std::string>(open, lines.end()),
            (std::vector<std::string>{lines::pairOpen(), lines::pairFrom("127.0.0.1", Coordinate{48.2, 16.37}), lines::pair(code, "Anna's phone"),
                                      lines::paired("Anna's phone"), lines::pairEnd(), lines::pairClosed()}));

  json remembered = json::parse(readAll(config / "vistrelo-phone/servers.json"), nullptr, false);
  ASSERT_TRUE(remembered.contains(endpoint));
  EXPECT_EQ(remembered[endpoint]["f"], server.fingerprint);
  struct stat info {};
  ASSERT_EQ(stat((config / "vistrelo-phone/servers.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string hashed = tHash(remembered[endpoint]["token"].get<std::string>());
  for (const char* file : {"trusted.json", "known.json"}) {
    EXPECT_EQ(json::parse(readAll(server.dataDir() / file), nullptr, false), json({{hashed, "Anna's phone"}})) << file;
  }

  PhoneRun hello = runPhone(config, {"hello", endpoint});
  ASSERT_EQ(hello.status, 0) << hello.errors;
  EXPECT_EQ(json::parse(hello.output, nullptr, false)["ok"], true) << hello.output;
}

TEST(Pairing, ThePhoneToolRefusesAServerWhoseCertificateChanged) {
  Server server;
  ASSERT_TRUE(server.listening);
  std::string endpoint = "127.0.0.1:" + std::to_string(server.port);
  std::filesystem::path config = server.home.path() / "phone";
  ASSERT_EQ(runPhone(config, {"pair", endpoint}, [&] { return server.pin(1); }).status, 0);

  std::filesystem::remove(server.dataDir() / "identity.p12");
  server.restart();
  ASSERT_TRUE(server.listening);
  PhoneRun refused = runPhone(config, {"hello", endpoint});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.errors, ::testing::HasSubstr("not the one paired with"));
  EXPECT_THAT(refused.errors, ::testing::HasSubstr("pair again: vistrelo-phone forget " + endpoint +
                                                   " && vistrelo-phone pair " + endpoint));
}

TEST(PhoneTool, HelpGoesToStandardOutputWithEveryCommandAndOption) {
  TempFolder config;
  PhoneRun help = runPhone(config.path(), {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.errors, IsEmpty());
  for (const char* word : {"pair", "hello", "input", "snapshot", "list", "forget", "--code", "--name", "--loc"}) {
    EXPECT_THAT(help.output, ::testing::HasSubstr(word));
  }
  for (std::vector<std::string> misuse : std::vector<std::vector<std::string>>{
           {}, {"frobnicate"}, {"hello"}, {"list", "extra"}, {"pair", "127.0.0.1:1", "--bogus"}, {"pair", "127.0.0.1:1", "--name"}}) {
    PhoneRun run = runPhone(config.path(), misuse);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(misuse);
    EXPECT_THAT(run.errors, ::testing::HasSubstr("Usage: vistrelo-phone"));
    EXPECT_THAT(run.output, IsEmpty());
  }
}

TEST(PhoneTool, ACodeThatIsNotSixDigitsNeverReachesTheServer) {
  Server server;
  ASSERT_TRUE(server.listening);
  std::string endpoint = "127.0.0.1:" + std::to_string(server.port);
  std::filesystem::path config = server.home.path() / "phone";
  for (const char* code : {"12345", "1234567", "12a456"}) {
    PhoneRun refused;
    EXPECT_THAT(server.linesOf([&] { refused = runPhone(config, {"pair", endpoint, "--code", code}); }), IsEmpty());
    EXPECT_EQ(refused.status, 2);
    EXPECT_THAT(refused.errors, ::testing::HasSubstr("a code is six digits"));
  }
  // A typo at the prompt is asked again, not sent: the pairing then succeeds at the first try.
  PhoneRun typed = runPhone(config, {"pair", endpoint}, [&] { return "12 456\n" + server.pin(1); });
  ASSERT_EQ(typed.status, 0) << typed.errors;
  EXPECT_THAT(typed.errors, ::testing::HasSubstr("A code is six digits."));
  EXPECT_EQ(server.count(StatusLine::Kind::PairEnd), 1u);
  EXPECT_EQ(json::parse(readAll(server.dataDir() / "lockout.json"), nullptr, false), json::object());
}

TEST(PhoneTool, HelloFailsWhenTheServerNoLongerKnowsThePhone) {
  Server server;
  ASSERT_TRUE(server.listening);
  std::string endpoint = "127.0.0.1:" + std::to_string(server.port);
  std::filesystem::path config = server.home.path() / "phone";
  PhoneRun stranger = runPhone(config, {"hello", endpoint});
  EXPECT_EQ(stranger.status, 1);
  EXPECT_THAT(stranger.errors, ::testing::HasSubstr("not paired with " + endpoint));
  ASSERT_EQ(runPhone(config, {"pair", endpoint}, [&] { return server.pin(1); }).status, 0);

  // Its user removes the phone on the computer.
  putFile(server.dataDir() / "trusted.json", "{}");
  server.restart();
  ASSERT_TRUE(server.listening);
  PhoneRun removed = runPhone(config, {"hello", endpoint});
  EXPECT_EQ(removed.status, 1);
  EXPECT_EQ(json::parse(removed.output, nullptr, false)["ok"], false) << removed.output;
  EXPECT_THAT(removed.errors, ::testing::HasSubstr("does not know this phone"));
  EXPECT_THAT(removed.errors, ::testing::HasSubstr("vistrelo-phone pair " + endpoint));
}

TEST(PhoneTool, ListAndForgetTheServersItPairedWith) {
  Server server;
  ASSERT_TRUE(server.listening);
  std::string endpoint = "127.0.0.1:" + std::to_string(server.port);
  std::filesystem::path config = server.home.path() / "phone";
  EXPECT_THAT(runPhone(config, {"list"}).output, IsEmpty());
  ASSERT_EQ(runPhone(config, {"pair", endpoint}, [&] { return server.pin(1); }).status, 0);

  PhoneRun listed = runPhone(config, {"list"});
  EXPECT_EQ(listed.status, 0);
  EXPECT_EQ(listed.output, endpoint + " certificate " + server.fingerprint + "\n");

  PhoneRun forgot = runPhone(config, {"forget", endpoint});
  EXPECT_EQ(forgot.status, 0) << forgot.errors;
  EXPECT_THAT(forgot.output, ::testing::HasSubstr("until its user removes it"));
  EXPECT_THAT(runPhone(config, {"list"}).output, IsEmpty());
  EXPECT_EQ(json::parse(readAll(config / "vistrelo-phone/servers.json"), nullptr, false), json::object());
  PhoneRun again = runPhone(config, {"forget", endpoint});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.errors, ::testing::HasSubstr("not paired with " + endpoint));
}

TEST(Pairing, AWrongCodeIsRefusedAndNothingIsTrusted) {
  Server server;
  ASSERT_TRUE(server.listening);
  std::filesystem::path config = server.home.path() / "phone";
  PhoneRun run = runPhone(config, {"pair", "127.0.0.1:" + std::to_string(server.port)}, [&] {
    std::string code = server.pin(1);
    code[0] = code[0] == '9' ? '0' : static_cast<char>(code[0] + 1);
    return code;
  });
  EXPECT_NE(run.status, 0);
  EXPECT_THAT(run.errors, ::testing::HasSubstr("the code was wrong"));
  EXPECT_FALSE(std::filesystem::exists(server.dataDir() / "trusted.json"));
  EXPECT_FALSE(std::filesystem::exists(config / "vistrelo-phone/servers.json"));
}

struct Row {
  const char* what;
  std::map<std::string, std::string> environment;
  // Brings the server to the row's state; returns the session id in play, if any.
  std::function<std::string(Server&)> before;
  std::function<Response(Server&, const std::string& sid)> step;
  int status;
  json body;  // null: only the status is fixed (a retry time that depends on timing)
  bool counted;  // recorded as a failure: the session ends with lines::pairEnd()
};

const Row rows[] = {
    {"start, window closed, manual mode", {{"VISTRELO_MANUAL_PAIR", "1"}}, [](Server&) { return std::string(); },
     [](Server& s, const std::string&) { return s.post("/pair/start", {{"t", tHash(token)}}); }, 403, {{"error", "closed"}}, false},
    {"start, t not 64 lowercase hex", {}, [](Server&) { return std::string(); },
     [](Server& s, const std::string&) { return s.post("/pair/start", {{"t", std::string(64, 'A')}}); }, 400, {{"error", "bad"}}, false},
    {"start, automatic opening too soon", {}, [](Server& s) {
       (void)s.start("127.0.0.1");
       s.process->signal(SIGUSR2);
       (void)s.awaitLines(StatusLine::Kind::PairClosed, 1);
       return std::string(); },
     [](Server& s, const std::string&) { return s.post("/pair/start", {{"t", tHash(token)}}); }, 429, {}, false},
    {"start, another phone's session runs", {}, [](Server& s) { return s.start("127.0.0.1"); },
     [](Server& s, const std::string&) { return s.post("/pair/start", {{"t", tHash(token)}}, "::1"); }, 429, {}, false},
    {"commit from a locked-out source", {}, [](Server& s) { s.failTwice(); return std::string("0123456789abcdef"); },
     [](Server& s, const std::string& sid) { return s.commit(sid, 0, '0'); }, 429, {}, false},
    {"commit without a session", {}, [](Server&) { return std::string("0123456789abcdef"); },
     [](Server& s, const std::string& sid) { return s.commit(sid, 0, '0'); }, 403, {{"error", "session"}}, false},
    {"commit with a wrong sid", {}, [](Server& s) { (void)s.start("127.0.0.1"); return std::string("0123456789abcdef"); },
     [](Server& s, const std::string& sid) { return s.commit(sid, 0, '0'); }, 403, {{"error", "session"}}, false},
    {"commit for the wrong digit", {}, [](Server& s) { return s.start("127.0.0.1"); },
     [](Server& s, const std::string& sid) { return s.commit(sid, 1, '0'); }, 403, {{"error", "session"}}, true},
    {"reveal without i", {}, [](Server& s) { std::string sid = s.start("127.0.0.1"); (void)s.commit(sid, 0, '0'); return sid; },
     [](Server& s, const std::string& sid) { return s.post("/pair/reveal", {{"sid", sid}, {"n", nonceHex}}); }, 403, {{"error", "session"}}, true},
    {"commit twice", {}, [](Server& s) { std::string sid = s.start("127.0.0.1"); (void)s.commit(sid, 0, '0'); return sid; },
     [](Server& s, const std::string& sid) { return s.commit(sid, 0, '0'); }, 403, {{"error", "session"}}, true},
    {"reveal before commit", {}, [](Server& s) { return s.start("127.0.0.1"); },
     [](Server& s, const std::string& sid) { return s.reveal(sid, 0); }, 403, {{"error", "session"}}, true},
    {"commitment not 64 hex digits", {}, [](Server& s) { return s.start("127.0.0.1"); },
     [](Server& s, const std::string& sid) { return s.post("/pair/commit", {{"sid", sid}, {"i", 0}, {"c", "00"}}); }, 403, {{"error", "session"}}, true},
    {"nonce not 32 hex digits", {}, [](Server& s) { std::string sid = s.start("127.0.0.1"); (void)s.commit(sid, 0, s.pin()[0]); return sid; },
     [](Server& s, const std::string& sid) { return s.reveal(sid, 0, nonceHex.substr(2)); }, 403, {{"error", "wrong"}}, true},
    {"commitment mismatch", {}, [](Server& s) { std::string sid = s.start("127.0.0.1"); (void)s.commit(sid, 0, s.wrongDigit()); return sid; },
     [](Server& s, const std::string& sid) { return s.reveal(sid, 0); }, 403, {{"error", "wrong"}}, true},
    {"cancel with anything", {}, [](Server& s) { (void)s.start("127.0.0.1"); return std::string(); },
     [](Server& s, const std::string&) { return s.request("/pair/cancel", "not json"); }, 204, {}, false},
};

class PairingRefusal : public ::testing::TestWithParam<Row> {};

TEST_P(PairingRefusal, AnswersWithItsStatusAndBodyAndCountsOnlyBrokenSteps) {
  const Row& row = GetParam();
  Server server(row.environment);
  ASSERT_TRUE(server.listening);
  std::string sid = row.before(server);
  Response response;
  auto lines = server.linesOf([&] { response = row.step(server, sid); });
  EXPECT_EQ(response.status, row.status) << response.body;
  if (!row.body.is_null()) {
    EXPECT_EQ(Server::body(response), row.body);
  }
  if (row.status == 429) {
    EXPECT_TRUE(Server::body(response)["retry"].is_number_integer()) << response.body;
  }
  if (row.counted) {
    EXPECT_THAT(lines, ElementsAre(lines::pairEnd()));
  } else {
    EXPECT_THAT(lines, IsEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, PairingRefusal, ::testing::ValuesIn(rows), [](const auto& row) {
  std::string name;
  for (const char* c = row.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

TEST(Pairing, CancelWithTheSessionsIdEndsIt) {
  Server server;
  ASSERT_TRUE(server.listening);
  std::string sid = server.start("127.0.0.1");
  Response cancelled;
  auto lines = server.linesOf([&] { cancelled = server.post("/pair/cancel", {{"sid", sid}}); });
  EXPECT_EQ(cancelled.status, 204);
  EXPECT_EQ(cancelled.headers["content-type"], "text/plain");
  EXPECT_THAT(lines, ElementsAre(lines::pairEnd()));
}

TEST(Pairing, SignalsOpenTheWindowAndEndTheSessionBeforeClosingIt) {
  Server server(std::map<std::string, std::string>{{"VISTRELO_MANUAL_PAIR", "1"}});
  ASSERT_TRUE(server.listening);
  EXPECT_EQ(Server::body(server.post("/pair/start", {{"t", tHash(token)}})), json({{"error", "closed"}}));
  server.process->signal(SIGUSR1);
  ASSERT_TRUE(server.awaitLines(StatusLine::Kind::PairOpen, 1));
  ASSERT_FALSE(server.start("127.0.0.1").empty());
  auto cancelled = server.linesOf([&] {
    server.process->signal(SIGUSR2);
    (void)server.awaitLines(StatusLine::Kind::PairClosed, 1);
  });
  EXPECT_THAT(cancelled, ElementsAre(lines::pairEnd(), lines::pairClosed()));
}

/// The token hash of the phone the tool paired with the endpoint, as the server stores it.
std::string pairedHash(const std::filesystem::path& config, const std::string& endpoint) {
  json remembered = json::parse(readAll(config / "vistrelo-phone/servers.json"), nullptr, false);
  return remembered.contains(endpoint) ? tHash(remembered[endpoint]["token"].get<std::string>()) : "";
}

/// A device command on the server's data folder: its exit status and lines.
std::pair<int, std::vector<std::string>> deviceCommand(const Server& server, std::vector<std::string> args) {
  ServerProcess command(server.home.path(), {.args = std::move(args)});
  const auto status = command.wait();
  return {status.value_or(-1), command.lines()};
}

TEST(DeviceCommands, ABlockedPhoneIsOutAtOnceStreamIncludedAndStaysOutThroughLaterPairings) {
  Server server;
  ASSERT_TRUE(server.listening);
  const std::string endpoint = "127.0.0.1:" + std::to_string(server.port);
  const auto anna = server.home.path() / "anna", ben = server.home.path() / "ben";
  ASSERT_EQ(runPhone(anna, {"pair", endpoint, "--name", "Anna"}, [&] { return server.pin(1); }).status, 0);
  const auto annaHash = pairedHash(anna, endpoint);
  const auto annaToken = json::parse(readAll(anna / "vistrelo-phone/servers.json"))[endpoint]["token"].get<std::string>();

  TlsClient viewer(server.port);
  ASSERT_TRUE(viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + annaToken}})));
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    const auto more = viewer.readSome(1, 5s);
    if (more.empty()) break;
    head += more;
  }
  ASSERT_TRUE(head.starts_with("HTTP/1.1 200 OK")) << head;

  const auto blocked = deviceCommand(server, {"block", annaHash.substr(0, 8)});
  EXPECT_EQ(blocked, std::pair(0, std::vector<std::string>{
                                      "Blocked Anna (" + annaHash.substr(0, 12) + ").",
                                      "The running vistrelo-server (process " + std::to_string(server.process->pid()) +
                                          ") applies it now."}));
  EXPECT_TRUE(server.process->waitForLine(lines::devicesReloaded(0)));
  EXPECT_TRUE(viewer.closedWithin(5s)) << "the open stream ends with the block";
  EXPECT_EQ(runPhone(anna, {"hello", endpoint}).status, 1);

  // Another phone pairs: the blocked one is not trusted again, now or after a restart.
  server.process->signal(SIGUSR1);
  ASSERT_TRUE(server.awaitLines(StatusLine::Kind::PairOpen, 2));
  ASSERT_EQ(runPhone(ben, {"pair", endpoint, "--name", "Ben"}, [&] { return server.pin(2); }).status, 0);
  const auto benHash = pairedHash(ben, endpoint);
  EXPECT_EQ(json::parse(readAll(server.dataDir() / "trusted.json"), nullptr, false), json({{benHash, "Ben"}}));
  EXPECT_EQ(json::parse(readAll(server.dataDir() / "known.json"), nullptr, false),
            json({{annaHash, "Anna"}, {benHash, "Ben"}}));
  EXPECT_EQ(runPhone(anna, {"hello", endpoint}).status, 1);
  server.restart();
  ASSERT_TRUE(server.listening);
  EXPECT_EQ(runPhone(anna, {"hello", endpoint}).status, 1);
  EXPECT_EQ(runPhone(ben, {"hello", endpoint}).status, 0);

  // Removing the other phone is at once too.
  EXPECT_EQ(deviceCommand(server, {"remove", benHash.substr(0, 8)}).first, 0);
  EXPECT_TRUE(server.process->waitForLine(lines::devicesReloaded(0)));
  EXPECT_EQ(runPhone(ben, {"hello", endpoint}).status, 1);
}

// A process that holds the server's lock but is not a server of this user is never signalled
// (the reload signal would end it); the command says that no server runs.
TEST(DeviceCommands, WithoutARunningServerTheCommandSaysSoAndSignalsNoOtherProgram) {
  Server server;
  ASSERT_TRUE(server.listening);
  const std::string endpoint = "127.0.0.1:" + std::to_string(server.port);
  const auto anna = server.home.path() / "anna";
  ASSERT_EQ(runPhone(anna, {"pair", endpoint, "--name", "Anna"}, [&] { return server.pin(1); }).status, 0);
  const auto annaHash = pairedHash(anna, endpoint);
  server.process->signal(SIGTERM);
  ASSERT_TRUE(server.process->wait());

  const auto lock = (server.dataDir() / "server.lock").string();
  std::vector<std::string> args{"/usr/bin/flock", "--shared", "--no-fork", lock, "/bin/sleep", "60"};
  auto argv = cStrings(args);
  pid_t holder = -1;
  ASSERT_EQ(posix_spawn(&holder, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  const int probe = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  while (flock(probe, LOCK_EX | LOCK_NB) == 0) flock(probe, LOCK_UN);  // until the holder has it
  close(probe);

  EXPECT_EQ(deviceCommand(server, {"block", annaHash.substr(0, 8)}),
            std::pair(0, std::vector<std::string>{
                             "Blocked Anna (" + annaHash.substr(0, 12) + ").",
                             "No vistrelo-server runs with this data folder; the next one to start uses the change."}));
  int status = 0;
  EXPECT_EQ(waitpid(holder, &status, WNOHANG), 0) << "the lock's holder was not signalled";
  kill(holder, SIGTERM);
  waitpid(holder, &status, 0);
  EXPECT_EQ(json::parse(readAll(server.dataDir() / "trusted.json"), nullptr, false), json::object());
}

TEST(Pairing, ARestartKeepsASourceLockedOut) {
  Server server;
  ASSERT_TRUE(server.listening);
  server.failTwice();
  json saved = json::parse(readAll(server.dataDir() / "lockout.json"), nullptr, false);
  ASSERT_TRUE(saved.contains("127.0.0.1")) << saved.dump();
  EXPECT_EQ(saved["127.0.0.1"]["ts"].size(), 2u);

  server.restart();
  ASSERT_TRUE(server.listening);
  server.process->signal(SIGUSR1);
  ASSERT_TRUE(server.awaitLines(StatusLine::Kind::PairOpen, 1));
  Response refused = server.post("/pair/start", {{"t", tHash(token)}});
  EXPECT_EQ(refused.status, 429);
  int retry = Server::body(refused)["retry"].get<int>();
  EXPECT_GT(retry, 0);
  EXPECT_LE(retry, 30);
}

}  // namespace
}  // namespace vistrelo::test
