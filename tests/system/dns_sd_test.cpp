// The server as a phone finds it over mDNS, inside a network namespace of the test's own with
// its own D-Bus and avahi-daemon, so no packet leaves the machine.

#include "server/network/dns_sd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

#include "base/child_process.h"
#include "base/data_folder.h"
#include "base/status_line.h"
#include "server/network/computer_name.h"
#include "server/network/tls_identity.h"
#include "tests/system/harness.h"

extern char** environ;

namespace vistrelo::test {
namespace {

// Polls for something another process brings about; false after the timeout.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// What a program printed on standard output before it ended.
std::string outputOf(std::vector<std::string> argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  auto pointers = cStrings(argv);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const bool started =
      posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  close(fds[0]);
  if (started) waitpid(pid, nullptr, 0);
  return text;
}

// One resolved service as avahi-browse -p prints it.
struct Found {
  std::string name, address, port, txt;
};

// avahi-browse writes a label's special characters as \DDD in decimal.
std::string unescaped(const std::string& label) {
  std::string text;
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '\\' && i + 3 < label.size() &&
        std::isdigit(static_cast<unsigned char>(label[i + 1]))) {
      text += static_cast<char>(std::stoi(label.substr(i + 1, 3)));
      i += 3;
    } else {
      text += label[i];
    }
  }
  return text;
}

std::vector<Found> browse() {
  std::vector<Found> found;
  std::istringstream lines(outputOf({"avahi-browse", "-rpt", "_vistrelo._tcp"}));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
    if (fields.size() == 10 && fields[0] == "=" && fields[4] == "_vistrelo._tcp") {
      found.push_back({unescaped(fields[3]), fields[7], fields[8], fields[9]});
    }
  }
  return found;
}

/// A network namespace holding a veth pair, a D-Bus system bus in a folder of the test's, and
/// (once started) an avahi-daemon answering on one end of the pair.
class MdnsWorld {
 public:
  MdnsWorld() : name_("vistrelo-" + std::to_string(getpid())) {
    if (geteuid() != 0) {
      skip = "needs root for a network namespace";
      return;
    }
    // The private /run that avahi-daemon gets below needs a private mount namespace, and a root
    // that is not a mount point (a plain chroot) cannot give one: the mounts would reach the host.
    if (!runQuiet("unshare", {"--mount", "--propagation", "private", "true"})) {
      skip = "avahi-daemon needs a /run of its own, which needs / to be a mount point, and here it is not "
             "(a plain chroot?); bind-mount the root onto itself to run this test";
      return;
    }
    if (!runQuiet("ip", {"netns", "add", name_})) {
      skip = "ip netns is not available";
      return;
    }
    made_ = true;
    ready_ =
        runQuiet("ip", {"-n", name_, "link", "add", "v0", "type", "veth", "peer", "name", "v1"}) &&
        runQuiet("ip", {"-n", name_, "link", "set", "v1", "up"}) &&
        runQuiet("ip", {"-n", name_, "link", "set", "v0", "multicast", "on", "up"}) &&
        runQuiet("ip", {"-n", name_, "addr", "add", address + "/24", "dev", "v0"}) && startBus();
  }

  ~MdnsWorld() {
    stopResponder();
    if (bus_ > 0) {
      kill(bus_, SIGTERM);
      waitpid(bus_, nullptr, 0);
    }
    if (made_) (void)runQuiet("ip", {"netns", "del", name_});
  }

  [[nodiscard]] bool ready() const { return ready_; }

  /// avahi-daemon inside the namespace, with a /run of its own so that its pid file never
  /// meets another test's or the system's.
  bool startResponder() {
    putFile(folder_.path() / "avahi.conf",
            "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=v0\nenable-dbus=yes\n"
            "[wide-area]\nenable-wide-area=no\n"
            "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    const std::string config = (folder_.path() / "avahi.conf").string();
    const char* argv[] = {
        "/usr/sbin/avahi-daemon", "--no-drop-root", "--no-chroot", "--no-rlimits", "-f",
        config.c_str(),           nullptr};
    const int network = open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (network < 0 || quiet < 0) return false;
    responder_ = fork();
    if (responder_ == 0) {  // only system calls from here to exec: the test has threads
      if (unshare(CLONE_NEWNS) != 0 ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 ||
          mkdir("/run/avahi-daemon", 0755) != 0 || setns(network, CLONE_NEWNET) != 0) {
        _exit(127);
      }
      dup2(quiet, 1);
      dup2(quiet, 2);
      execve(argv[0], const_cast<char**>(argv), environ);
      _exit(127);
    }
    close(network);
    close(quiet);
    return responder_ > 0;
  }

  void stopResponder() {
    if (responder_ <= 0) return;
    kill(responder_, SIGTERM);
    waitpid(responder_, nullptr, 0);
    responder_ = -1;
  }

  /// Starts the built server inside the namespace, on this bus.
  std::unique_ptr<ServerProcess> startServer(const std::filesystem::path& home,
                                             std::uint16_t port) {
    ServerProcess::Options options;
    options.args = {std::to_string(port)};
    options.environment = {{"DBUS_SYSTEM_BUS_ADDRESS", busAddress()}};
    options.wrapper = {"ip", "netns", "exec", name_};
    return std::make_unique<ServerProcess>(home, options);
  }

  [[nodiscard]] std::string busAddress() const {
    return "unix:path=" + (folder_.path() / "bus").string();
  }

  std::optional<std::string> skip;
  const std::string address = "10.77.0.1";

 private:
  static void putFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file) << text;
  }

  bool startBus() {
    putFile(folder_.path() / "bus.conf",
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>system</type><listen>" +
                busAddress() +
                "</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/>"
                "</policy></busconfig>\n");
    auto pid = startQuiet("dbus-daemon", {"--config-file=" + (folder_.path() / "bus.conf").string(),
                                          "--nofork", "--nopidfile"});
    if (!pid) return false;
    bus_ = *pid;
    // The test's own clients (avahi-browse, advertise) talk to this bus too.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress().c_str(), 1);
    return eventually([&] { return std::filesystem::exists(folder_.path() / "bus"); });
  }

  std::string name_;
  TempFolder folder_;
  bool made_ = false;
  bool ready_ = false;
  pid_t bus_ = -1;
  pid_t responder_ = -1;
};

std::string fingerprintIn(const TempFolder& home) {
  auto identity = loadIdentity(DataFolder::forHome(home.path()), defaultPassphrase);
  return identity ? identity->fingerprint : std::string();
}

TEST(DnsSd, AdvertisesAddressesPortAndFingerprintPrefix) {
  MdnsWorld world;
  if (world.skip) GTEST_SKIP() << *world.skip;
  ASSERT_TRUE(world.ready());
  ASSERT_TRUE(world.startResponder());
  TempFolder home;
  auto server = world.startServer(home.path(), 8443);
  ASSERT_TRUE(server->waitForLine(lines::address(world.address, 8443)));

  std::vector<Found> found;
  ASSERT_TRUE(eventually([&] { return !(found = browse()).empty(); }));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, computerName());
  EXPECT_EQ(found[0].address, world.address);
  EXPECT_EQ(found[0].port, "8443");
  // A veth end is no hardware port, so "a" stays empty, as for a bridge or a tunnel.
  EXPECT_EQ(found[0].txt, "\"a=\" \"p=8443\" \"f=" + fingerprintIn(home).substr(0, 16) + "\"");
}

TEST(DnsSd, PublishesOnceTheDaemonAppearsUnderAFreeName) {
  MdnsWorld world;
  if (world.skip) GTEST_SKIP() << *world.skip;
  ASSERT_TRUE(world.ready());
  TempFolder home;
  auto server = world.startServer(home.path(), 8443);
  ASSERT_TRUE(server->waitForLine(lines::address(world.address, 8443)));
  // Another program holds the name already, so one of the two must take the next one.
  auto other = advertise(computerName(), "_vistrelo._tcp", 9, {{"p", "9"}});

  ASSERT_TRUE(world.startResponder());
  std::vector<Found> found;
  ASSERT_TRUE(eventually([&] { return (found = browse()).size() == 2; }));
  std::set<std::string> names;
  for (const auto& f : found) names.insert(f.name);
  EXPECT_EQ(names, (std::set<std::string>{computerName(), computerName() + " #2"}));

  // The daemon going away and coming back gets the service published again.
  world.stopResponder();
  ASSERT_TRUE(world.startResponder());
  ASSERT_TRUE(eventually([&] {
    auto again = browse();
    return std::any_of(again.begin(), again.end(), [](const Found& f) { return f.port == "8443"; });
  }));
  EXPECT_FALSE(server->wait(0ms));
}

TEST(DnsSd, PortZeroTakesAFreePortWhichIsPrintedAndAdvertised) {
  MdnsWorld world;
  if (world.skip) GTEST_SKIP() << *world.skip;
  ASSERT_TRUE(world.ready());
  ASSERT_TRUE(world.startResponder());
  TempFolder home;
  auto server = world.startServer(home.path(), 0);
  auto printed = server->waitForLine([](const std::string& line) { return line.starts_with("https://"); });
  ASSERT_TRUE(printed);
  auto port = printed->substr(printed->rfind(':') + 1);
  EXPECT_EQ(*printed, "https://" + world.address + ":" + port);
  EXPECT_NE(port, "0");

  std::vector<Found> found;
  ASSERT_TRUE(eventually([&] { return !(found = browse()).empty(); }));
  EXPECT_EQ(found[0].port, port);
  EXPECT_EQ(found[0].txt, "\"a=\" \"p=" + port + "\" \"f=" + fingerprintIn(home).substr(0, 16) + "\"");
}

TEST(DnsSd, ServesOnWithoutAnyMdnsDaemonOrBus) {
  TempFolder home;
  ServerProcess::Options options;
  const auto port = freePort();
  options.args = {std::to_string(port)};
  options.environment = {
      {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (home.path() / "no-bus").string()}};
  ServerProcess server(home.path(), options);
  ASSERT_TRUE(server.waitUntilListening(port));
  TlsClient client(port);
  ASSERT_TRUE(client.connected());
  auto hello = client.request("GET", "/hello");
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->status, 200);
  EXPECT_TRUE(server.waitForLine(lines::noMdnsDaemon()));
}

}  // namespace
}  // namespace vistrelo::test
