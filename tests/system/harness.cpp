#include "tests/system/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "base/child_process.h"

extern char** environ;

namespace vistrelo::test {

namespace {

// Parallel test programs each pick ports at random, and a bind check alone cannot keep two of
// them from choosing the same port before either server binds it. So every port handed out is
// also claimed with an flock on a file named after it, held until this process ends.
bool claimed(std::uint16_t port) {
  const auto folder = std::filesystem::temp_directory_path() / "vistrelo-test-ports";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const auto file = folder / std::to_string(port);
  const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  return true;  // the descriptor stays open: the claim lasts as long as the process
}

bool bindable(std::uint16_t port) {
  int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int off = 0;
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_any;
  address.sin6_port = htons(port);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

}  // namespace

// Ports come from below the kernel's ephemeral range, so no client socket of a test running
// beside this one takes the port between this check and the server's bind.
std::uint16_t freePort() {
  constexpr unsigned low = 20000, count = 12000;
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  for (unsigned attempt = 0; attempt < count; ++attempt) {
    const auto port = static_cast<std::uint16_t>(low + random() % count);
    if (bindable(port) && claimed(port)) return port;
  }
  return 0;
}

namespace {

std::vector<std::string> environmentFor(const std::filesystem::path& home, const ServerProcess::Options& options) {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  variables["HOME"] = home.string();
  // A string, not the literal: GCC 12 warns of an overlapping copy in assigning a literal that is
  // not there (-Wrestrict).
  variables["VISTRELO_SLEEP"] = std::string("1");  // tests hold the machine awake only when they unset this
  for (const auto& name : options.unset) variables.erase(name);
  for (const auto& [name, value] : options.environment) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& home, Options options)
    : output_(start(home, options, pid_)) {}

// Starts the server under setpriv, which ties the server's life to the test's, so a test that
// dies leaves no server behind; its output and errors into one pipe, whose reading end it gives.
int ServerProcess::start(const std::filesystem::path& home, const Options& options, pid_t& pid) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> argv{"setpriv", "--pdeathsig", "KILL", "--"};
  argv.insert(argv.end(), options.wrapper.begin(), options.wrapper.end());
  argv.push_back(VISTRELO_SERVER);
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  auto env = environmentFor(home, options);
  auto argvPointers = cStrings(argv);
  auto envPointers = cStrings(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (posix_spawnp(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  return fds[0];
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::optional<std::string> ServerProcess::waitForLine(const std::function<bool(const std::string&)>& matches,
                                                      std::chrono::milliseconds timeout) {
  auto found = output_.waitFor(matches, 0, timeout);
  if (!found) return std::nullopt;
  return output_.lines()[*found];
}

std::optional<std::string> ServerProcess::waitForLine(const std::string& exact, std::chrono::milliseconds timeout) {
  return waitForLine([&](const std::string& line) { return line == exact; }, timeout);
}

bool ServerProcess::waitUntilListening(std::uint16_t port, std::chrono::milliseconds timeout) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (accepted) return true;
    if (output_.ended()) return false;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::vector<std::string> ServerProcess::lines() const { return output_.lines(); }

void ServerProcess::signal(int number) const {
  if (pid_ > 0) kill(pid_, number);
}

std::optional<int> ServerProcess::wait(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  // Every line the process wrote is read before its end is reported.
  output_.waitForEnd(2s);
  return status_;
}

}  // namespace vistrelo::test
