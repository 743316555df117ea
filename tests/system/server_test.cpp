// The built server as a user and a phone meet it: start-up lines, TLS, guards, limits, files.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/status_line.h"
#include "server/network/tls_identity.h"
#include "tests/support/xvfb.h"
#include "tests/system/harness.h"

// Last: Xlib's macros (None, Status) collide with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace vistrelo::test {
namespace {

std::filesystem::path dataDir(const TempFolder& home) { return home.path() / ".local/share/vistrelo"; }

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  putFile(path, text);
}

// One running server with a fresh HOME, on a port of its own.
struct Running {
  struct Deferred {};
  explicit Running(Deferred) {}
  explicit Running(ServerProcess::Options options = {}, std::optional<std::uint16_t> chosen = std::nullopt)
      : port(chosen.value_or(freePort())) {
    start(std::move(options));
  }
  void start(ServerProcess::Options options = {}) {
    if (options.args.empty()) options.args = {std::to_string(port)};
    process.emplace(home.path(), std::move(options));
    listening = process->waitUntilListening(port);
  }
  bool listening = false;
  TempFolder home;
  std::uint16_t port = freePort();
  std::optional<ServerProcess> process;
};

TEST(ServerStart, WithoutADisplayNotesBothPermissionsWithTheirCauseAndServes) {
  Running server;
  ASSERT_TRUE(server.listening);
  ASSERT_TRUE(server.process->waitForLine(lines::inputSummary(false, false)));
  auto lines = server.process->lines();
  auto input = std::find(lines.begin(), lines.end(), lines::inputSummary(false, false));
  ASSERT_GE(input - lines.begin(), 4);
  auto cause = lines::cause("DISPLAY is not set: start the server inside the desktop session, or set DISPLAY (e.g. :0)");
  EXPECT_EQ(std::vector<std::string>(input - 4, input),
            (std::vector<std::string>{lines::screenMissing(), cause, lines::inputMissing(), cause}));
  TlsClient client(server.port);
  ASSERT_TRUE(client.connected());
  EXPECT_STREQ(client.protocol(), "TLSv1.3");
}

TEST(ServerStart, TheLineAfterEachMissingPermissionNamesItsCause) {
  Xvfb withoutXTest("640x480x24", {"-extension", "XTEST"});
  ASSERT_FALSE(withoutXTest.display().empty());
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string screen, input;  // the causes; empty where nothing is missing
  } cases[] = {
      {"a display nobody serves", {{"DISPLAY", ":4242"}},
       "the X display :4242 cannot be opened: no X server runs there, or this user may not use it (XAUTHORITY)",
       "the X display :4242 cannot be opened: no X server runs there, or this user may not use it (XAUTHORITY)"},
      {"a Wayland session", {{"XDG_SESSION_TYPE", "wayland"}},
       "this is a Wayland session: its X display shows only X programs, not the desktop; log in to an X11 (Xorg) session",
       "this is a Wayland session: its X display shows only X programs, not the desktop; log in to an X11 (Xorg) session"},
      {"no XTEST", {{"DISPLAY", withoutXTest.display()}}, "",
       "the X display " + withoutXTest.display() + " has no XTEST extension, which sending input needs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Running server({.environment = c.environment});
    ASSERT_TRUE(server.process->waitForLine([](const std::string& line) { return line.starts_with("Input: "); }));
    auto lines = server.process->lines();
    auto after = [&](const std::string& note) {
      auto found = std::find(lines.begin(), lines.end(), note);
      return found == lines.end() ? std::string() : found + 1 == lines.end() ? "(last)" : *(found + 1);
    };
    EXPECT_EQ(after(lines::screenMissing()), c.screen.empty() ? "" : lines::cause(c.screen));
    EXPECT_EQ(after(lines::inputMissing()), lines::cause(c.input));
    // The capture names the same cause, never a permission the desktop does not have.
    if (c.screen == c.input) {
      EXPECT_TRUE(server.process->waitForLine(lines::captureError("no display found (" + c.screen + ")")));
    }
  }
}

TEST(ServerStart, OnADisplayWithXTestInputIsAvailable) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty());
  Running server({.environment = {{"DISPLAY", x.display()}}});
  ASSERT_TRUE(server.process->waitForLine(lines::inputSummary(true, true)));
  for (const auto& line : server.process->lines()) {
    auto kind = parseStatusLine(line).kind;
    EXPECT_TRUE(kind != StatusLine::Kind::ScreenMissing && kind != StatusLine::Kind::InputMissing) << line;
    EXPECT_NE(line, lines::mouseWatchUnavailable());
  }
}

// A client of the test's own that sets the screensaver to start after one idle second.
class Screensaver {
 public:
  explicit Screensaver(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    if (display_) XSetScreenSaver(display_, 1, 1, DontPreferBlanking, AllowExposures);
  }
  ~Screensaver() {
    if (display_) XCloseDisplay(display_);
  }
  [[nodiscard]] bool ok() const { return display_ != nullptr; }
  void reset() { XResetScreenSaver(display_); }
  bool onWithin(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    bool on = false;
    while (!on && std::chrono::steady_clock::now() < deadline) {
      XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info);
      on = info->state == ScreenSaverOn;
      std::this_thread::sleep_for(50ms);
    }
    XFree(info);
    return on;
  }

 private:
  Display* display_;
};

TEST(ServerStart, KeepingAwakeHoldsTheScreensaverOffUntilTheServerEnds) {
  Xvfb x;
  ASSERT_FALSE(x.display().empty());
  Screensaver saver(x.display());
  ASSERT_TRUE(saver.ok());
  {
    Running server({.environment = {{"DISPLAY", x.display()}}, .unset = {"VISTRELO_SLEEP"}});
    ASSERT_TRUE(server.listening);
    saver.reset();
    EXPECT_FALSE(saver.onWithin(2500ms));
  }
  EXPECT_TRUE(saver.onWithin(5s));
}

TEST(ServerStart, KeepingAwakeTakesHoldOfAnXServerThatComesLater) {
  std::optional<Xvfb> x;
  auto display = startHighDisplay(x);
  ASSERT_FALSE(display.empty());
  x.reset();
  Running server({.environment = {{"DISPLAY", display}}, .unset = {"VISTRELO_SLEEP"}});
  ASSERT_TRUE(server.listening);
  x.emplace("1600x900x24", std::vector<std::string>{display});
  ASSERT_EQ(x->display(), display);
  Screensaver saver(display);
  ASSERT_TRUE(saver.ok());
  // The server looks for an X server every 5 s; until it finds this one the screensaver still
  // comes on after its idle second.
  bool held = false;
  for (auto deadline = std::chrono::steady_clock::now() + 15s; !held && std::chrono::steady_clock::now() < deadline;) {
    saver.reset();
    held = !saver.onWithin(2500ms);
  }
  EXPECT_TRUE(held);
}

TEST(ServerStart, PortMayCarryAPlusSign) {
  auto port = freePort();
  Running server({.args = {"+" + std::to_string(port)}}, port);
  ASSERT_TRUE(server.listening);
  TlsClient client(port);
  EXPECT_TRUE(client.connected());
}

TEST(ServerStart, AnUnknownOptionOrASecondArgumentIsMisuseWithTheUsage) {
  TempFolder home;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"--port", "8443"}, {"8443", "--selftest"}, {"8443", "9000"}, {"--selftest", "x"}, {"allow"}}) {
    ServerProcess misuse(home.path(), {.args = args});
    EXPECT_EQ(misuse.wait(), 2) << ::testing::PrintToString(args);
    EXPECT_TRUE(misuse.waitForLine([](const std::string& line) { return line.starts_with("Usage: vistrelo-server"); }, 1s));
  }
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));
}

TEST(ServerStart, AnUnusablePortEndsTheServerWithItsLine) {
  int blocker = socket(AF_INET6, SOCK_STREAM, 0);
  int off = 0;
  setsockopt(blocker, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  listen(blocker, 1);
  socklen_t length = sizeof address;
  getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
  auto port = ntohs(address.sin6_port);
  Running server({.args = {std::to_string(port)}}, port);
  EXPECT_EQ(server.process->wait(), 1);
  auto lines = server.process->lines();
  auto error = std::find(lines.begin(), lines.end(), lines::portUnusable(port));
  ASSERT_NE(error, lines.end());
  ASSERT_NE(error + 1, lines.end());
  EXPECT_EQ(*(error + 1), lines::cause("another program listens on port " + std::to_string(port) +
                                       " already (ss -ltnp shows which); choose another port"));
  close(blocker);
}

TEST(ServerStart, SelftestHelpAndVersion) {
  TempFolder home;
  ServerProcess selftest(home.path(), {.args = {"--selftest"}});
  EXPECT_EQ(selftest.wait(), 0);
  EXPECT_EQ(selftest.lines(), std::vector<std::string>{lines::selftestOk()});
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".local"));
  ServerProcess help(home.path(), {.args = {"--help"}});
  EXPECT_EQ(help.wait(), 0);
  EXPECT_TRUE(help.waitForLine([](const std::string& line) { return line.starts_with("Usage: vistrelo-server"); }, 1s));
  std::string text;
  for (const auto& line : help.lines()) text += line + "\n";
  // Every variable, signal, file and status line a user may meet.
  for (const char* named :
       {"VISTRELO_MANUAL_PAIR", "VISTRELO_SLEEP", "VISTRELO_LID=", "VISTRELO_LID_FOLDER", "VISTRELO_COMMAND_KEY", "VISTRELO_IDENTITY_PASSPHRASE",
        "DISPLAY", "HOME", "XDG_DATA_HOME", "SIGUSR1", "SIGUSR2", "SIGTERM", "SIGRTMIN", "identity.p12", "trusted.json", "known.json", "lockout.json", "server.lock",
        "https://", "Certificate fingerprint:", "Data folder:", "Data folder moved", "Data folder not moved", "Input: AX", "NOTE: Screen Recording missing",
        "NOTE: Accessibility missing", "Cause:", "PAIR-OPEN", "PAIR-CLOSED", "PAIR-FROM", "PAIR CODE", "Paired:",
        "Devices reloaded:", "Not paired:", "PAIR-END", "CURTAIN 1", "Capture running", "Capture error:", "Capture stopped:",
        "Capture stuck - restarting", "Virtual display on", "Error:", "devices", "allow", "block", "remove"}) {
    EXPECT_NE(text.find(named), std::string::npos) << named;
  }
  ServerProcess version(home.path(), {.args = {"--version"}});
  EXPECT_EQ(version.wait(), 0);
  auto versionLine = version.waitForLine([](const std::string& line) { return line.starts_with("vistrelo-server "); }, 1s);
  ASSERT_TRUE(versionLine);
  EXPECT_TRUE(std::regex_search(*versionLine, std::regex(R"(^vistrelo-server \S+ \(phone interface \d+\)$)")))
      << *versionLine;
}

TEST(ServerStart, DeviceCommandsListAllowBlockAndRemovePhonesInTheFiles) {
  TempFolder home;
  auto anna = tHash("anna's token"), ben = tHash("ben's token");
  writeFile(dataDir(home) / "trusted.json", nlohmann::json{{anna, "Anna's phone"}}.dump());
  writeFile(dataDir(home) / "known.json", nlohmann::json{{anna, "Anna's phone"}, {ben, "Ben"}}.dump());
  auto run = [&](std::vector<std::string> args) {
    ServerProcess command(home.path(), {.args = std::move(args)});
    auto status = command.wait();
    return std::pair(status.value_or(-1), command.lines());
  };
  auto files = [&] {
    return std::pair(nlohmann::json::parse(readFile(dataDir(home) / "trusted.json").value_or("")),
                     nlohmann::json::parse(readFile(dataDir(home) / "known.json").value_or("")));
  };
  const std::string later = "No vistrelo-server runs with this data folder; the next one to start uses the change.";

  EXPECT_EQ(run({"devices"}), std::pair(0, std::vector<std::string>{anna.substr(0, 12) + "  allowed  Anna's phone",
                                                                     ben.substr(0, 12) + "  blocked  Ben"}));
  EXPECT_EQ(run({"allow", ben.substr(0, 8)}),
            std::pair(0, std::vector<std::string>{"Allowed Ben (" + ben.substr(0, 12) + ").", later}));
  EXPECT_EQ(files().first, (nlohmann::json{{anna, "Anna's phone"}, {ben, "Ben"}}));
  EXPECT_EQ(run({"block", anna}).first, 0);
  EXPECT_EQ(files(), std::pair(nlohmann::json{{ben, "Ben"}}, nlohmann::json{{anna, "Anna's phone"}, {ben, "Ben"}}));
  EXPECT_EQ(run({"remove", ben.substr(0, 6)}).first, 0);
  EXPECT_EQ(files(), std::pair(nlohmann::json::object(), nlohmann::json{{anna, "Anna's phone"}}));
  auto unknown = run({"remove", "zz"});
  EXPECT_EQ(unknown.first, 1);
  EXPECT_EQ(files().second, (nlohmann::json{{anna, "Anna's phone"}}));
  struct stat info{};
  ASSERT_EQ(stat((dataDir(home) / "known.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ServerStart, DeviceCommandsFindThePhonesOfTheFirstVersionsFolder) {
  TempFolder home;
  auto anna = tHash("anna's token");
  auto old = home.path() / "Library/Application Support/Vistrelo";
  writeFile(old / "trusted.json", nlohmann::json{{anna, "Anna's phone"}}.dump());
  writeFile(old / "known.json", nlohmann::json{{anna, "Anna's phone"}}.dump());
  ServerProcess devices(home.path(), {.args = {"devices"}});
  EXPECT_EQ(devices.wait(), 0);
  EXPECT_EQ(devices.lines(), (std::vector<std::string>{lines::dataFolderMoved(old.string(), dataDir(home).string()),
                                                       anna.substr(0, 12) + "  allowed  Anna's phone"}));
}

TEST(ServerStart, SignalsArriveWithoutEndingTheServer) {
  Running server;
  ASSERT_TRUE(server.listening);
  server.process->signal(SIGUSR1);
  server.process->signal(SIGUSR2);
  TlsClient client(server.port);
  ASSERT_TRUE(client.connected());
  auto hello = client.request("GET", "/hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->status, 200);
  EXPECT_FALSE(server.process->wait(100ms));
}

TEST(Identity, MadeOnceAndTheSameFingerprintAfterARestart) {
  TempFolder home;
  auto port = freePort();
  std::string first;
  {
    ServerProcess server(home.path(), {.args = {std::to_string(port)}});
    ASSERT_TRUE(server.waitUntilListening(port));
    TlsClient client(port);
    ASSERT_TRUE(client.connected());
    first = client.fingerprint();
  }
  struct stat info{};
  ASSERT_EQ(stat((dataDir(home) / "identity.p12").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(stat(dataDir(home).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(dataDir(home) / "identity.key.pem"));
  EXPECT_FALSE(std::filesystem::exists(dataDir(home) / "identity.crt.pem"));
  ServerProcess again(home.path(), {.args = {std::to_string(port)}});
  ASSERT_TRUE(again.waitUntilListening(port));
  TlsClient client(port);
  ASSERT_TRUE(client.connected());
  EXPECT_EQ(client.fingerprint(), first);
  EXPECT_EQ(first.size(), 64u);
  // What a person compares with the phone, and where the files are.
  EXPECT_TRUE(again.waitForLine(lines::certificate(first)));
  EXPECT_TRUE(again.waitForLine(lines::dataFolder(dataDir(home).string())));
}

TEST(Identity, AnUnreadableArchiveEndsEveryStart) {
  TempFolder home;
  writeFile(dataDir(home) / "identity.p12", "not an archive");
  ServerProcess server(home.path(), {.args = {std::to_string(freePort())}});
  EXPECT_EQ(server.wait(), 1);
  // The app matches the error line; the log also says which step failed.
  EXPECT_EQ(server.lines(), (std::vector<std::string>{lines::identityCause(describe(IdentityFailure::unreadable)),
                                                      lines::noIdentity()}));
  EXPECT_EQ(readFile(dataDir(home) / "identity.p12"), "not an archive");
}

TEST(Tls, OlderProtocolsAreRefused) {
  Running server;
  ASSERT_TRUE(server.listening);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  EXPECT_NE(SSL_connect(ssl), 1);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  close(fd);
}

// The cipher suite a TLS 1.3 client offering these, in this order of its preference, is given.
std::string negotiatedCipher(std::uint16_t port, const char* suites) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string cipher;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_ciphersuites(ctx, suites);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_connect(ssl) == 1) cipher = SSL_get_cipher_name(ssl);
    SSL_free(ssl);
    SSL_CTX_free(ctx);
  }
  close(fd);
  return cipher;
}

// AES-128-GCM costs less per byte of the stream than AES-256-GCM, and phones commonly list the
// latter first; a client that offers only one of them still gets it.
TEST(Tls, TheServerPrefersAes128WhereTheClientOffersIt) {
  Running server;
  ASSERT_TRUE(server.listening);
  const struct {
    const char* offered;
    const char* given;
  } cases[] = {
      {"TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256"},
      {"TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384"},
      {"TLS_CHACHA20_POLY1305_SHA256", "TLS_CHACHA20_POLY1305_SHA256"},
  };
  for (const auto& c : cases) EXPECT_EQ(negotiatedCipher(server.port, c.offered), c.given) << c.offered;
}

TEST(Tls, IPv6PeersAreServedToo) {
  Running server;
  ASSERT_TRUE(server.listening);
  TlsClient client(server.port, "::1");
  if (!client.connected()) GTEST_SKIP() << "no IPv6 loopback here";
  auto hello = client.request("GET", "/hello", {{"Host", "[::1]:" + std::to_string(server.port)}});
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->status, 200);
}

class Serving : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dataDir(server.home) / "trusted.json",
              nlohmann::json{{tHash("good-token"), "Anna's phone"}, {std::string(64, 'A'), "dirty"}}.dump());
    server.start();
    ASSERT_TRUE(server.listening);
  }
  Running server{Running::Deferred{}};  // started in SetUp, once its files are in place
};

TEST_F(Serving, HelloNamesTheComputerAndListsAddressesOnlyForATrustedToken) {
  TlsClient client(server.port);
  auto anonymous = client.request("GET", "/hello?anything");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 200);
  EXPECT_EQ(anonymous->headers["content-type"], "application/json");
  auto greeting = nlohmann::json::parse(anonymous->body);
  EXPECT_FALSE(greeting["name"].get<std::string>().empty());
  EXPECT_EQ(greeting["ok"], false);
  EXPECT_FALSE(greeting.contains("a"));

  auto trusted = client.request("GET", "/hello", {{"Authorization", "Bearer good-token"}});
  ASSERT_TRUE(trusted);
  auto known = nlohmann::json::parse(trusted->body);
  EXPECT_EQ(known["ok"], true);
  ASSERT_TRUE(known["a"].is_array());
  for (const auto& address : known["a"]) {
    EXPECT_TRUE(address.get<std::string>().ends_with(":" + std::to_string(server.port)));
  }
}

TEST_F(Serving, TheDirtyKeyIsCleanedFromTheTrustedFileAtStart) {
  auto trusted = nlohmann::json::parse(readFile(dataDir(server.home) / "trusted.json").value_or(""));
  EXPECT_EQ(trusted, (nlohmann::json{{tHash("good-token"), "Anna's phone"}}));
}

TEST_F(Serving, GuardsComeFirstThen404Then401) {
  struct Case {
    const char* name;
    std::string method, path;
    std::map<std::string, std::string> headers;
    int status;
    bool closes;
  } cases[] = {
      {"origin, even empty", "GET", "/hello", {{"Origin", ""}}, 403, true},
      {"DNS host", "GET", "/hello", {{"Host", "example.com"}}, 403, true},
      {".local host", "GET", "/hello", {{"Host", "Studio.local:8080"}}, 200, false},
      {"unknown path with a token", "GET", "/nothing", {{"Authorization", "Bearer good-token"}}, 404, false},
      {"unknown path without a token", "GET", "/nothing", {}, 404, false},
      {"lower-case method", "get", "/hello", {}, 404, false},
      {"pairing path nobody serves", "POST", "/pair/nothing", {}, 404, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TlsClient client(server.port);
    auto response = client.request(c.method, c.path, c.headers);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(client.closedWithin(c.closes ? 2s : 200ms), c.closes);
  }
}

TEST_F(Serving, TheRefusalHeadIsExactlyFiveLines) {
  TlsClient client(server.port);
  auto response = client.request("GET", "/hello", {{"Origin", "https://evil.example"}});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->head,
            "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: 0\r\n"
            "Cache-Control: no-store\r\nConnection: close");
}

TEST_F(Serving, PipelinedRequestsAreAnsweredInOrderAndBadOnesClose) {
  TlsClient client(server.port);
  ASSERT_TRUE(client.send(requestText("GET", "/hello") + requestText("GET", "/nothing") + "GET / HTTP/1.1\r\nOrigin : x\r\n\r\n"));
  auto first = client.read(), second = client.read(), third = client.read();
  ASSERT_TRUE(first && second && third);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(second->status, 404);
  EXPECT_EQ(third->status, 400);
  EXPECT_TRUE(client.closedWithin(2s));
}

// A chunked body ignored would leave its chunks to be read as the next request, and the
// pipelined request after them lost or, worse, something smuggled inside them served.
TEST_F(Serving, AChunkedInputIsRefusedAndNothingAfterItIsReadAsARequest) {
  TlsClient client(server.port);
  const std::string command = R"({"t":"text","s":"x"})";
  char size[16];
  std::snprintf(size, sizeof size, "%zx", command.size());
  ASSERT_TRUE(client.send(requestText("POST", "/input", {{"Authorization", "Bearer good-token"},
                                                          {"Transfer-Encoding", "chunked"}}) +
                          size + "\r\n" + command + "\r\n0\r\n\r\n" + requestText("GET", "/hello")));
  auto refused = client.read();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 501);
  EXPECT_EQ(refused->headers["connection"], "close");
  EXPECT_TRUE(client.closedWithin(2s)) << "nothing more is answered on that connection";

  TlsClient next(server.port);
  auto hello = next.request("GET", "/hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->status, 200);
}

TEST_F(Serving, AnHttp10ClientGetsItsAnswerAndThenTheEndOfTheConnection) {
  TlsClient plain(server.port);
  ASSERT_TRUE(plain.send("GET /hello HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n"));
  auto answer = plain.read();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_TRUE(plain.closedWithin(1s));

  TlsClient keeping(server.port);
  ASSERT_TRUE(keeping.send("GET /hello HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n"));
  ASSERT_TRUE(keeping.read());
  EXPECT_FALSE(keeping.closedWithin(500ms));
}

TEST_F(Serving, ASilentClientIsDroppedAfterThreeSeconds) {
  TlsClient silent(server.port);
  ASSERT_TRUE(silent.connected());
  EXPECT_FALSE(silent.closedWithin(2s));
  EXPECT_TRUE(silent.closedWithin(2s));
}

TEST_F(Serving, TheSeventeenthConnectionFromOneAddressIsRefused) {
  std::vector<std::unique_ptr<TlsClient>> clients;
  for (int i = 0; i < 16; ++i) {
    clients.push_back(std::make_unique<TlsClient>(server.port));
    ASSERT_TRUE(clients.back()->connected()) << i;
  }
  TlsClient seventeenth(server.port);
  EXPECT_FALSE(seventeenth.connected());
  auto hello = clients.front()->request("GET", "/hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->status, 200);
}

}  // namespace
}  // namespace vistrelo::test
