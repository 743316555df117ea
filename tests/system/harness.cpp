#include "tests/system/harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include <openssl/evp.h>
#include <openssl/x509.h>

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
  variables["VISTRELO_SLEEP"] = "1";  // tests hold the machine awake only when they unset this
  for (const auto& name : options.unset) variables.erase(name);
  for (const auto& [name, value] : options.environment) variables[name] = value;
  std::vector<std::string> result;
  for (const auto& [name, value] : variables) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

ServerProcess::ServerProcess(const std::filesystem::path& home, Options options) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // setpriv ties the server's life to the test's, so a test that dies leaves no server behind.
  std::vector<std::string> argv{"setpriv", "--pdeathsig", "KILL", "--"};
  argv.insert(argv.end(), options.wrapper.begin(), options.wrapper.end());
  argv.push_back(VISTRELO_SERVER);
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  auto env = environmentFor(home, options);
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (posix_spawnp(&pid_, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data()) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  reader_ = std::thread([this, fd = fds[0]] { readLines(fd); });
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
}

void ServerProcess::readLines(int fd) {
  std::string partial;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
    partial.append(chunk, static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    for (auto end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
      lines_.push_back(partial.substr(0, end));
      partial.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

std::optional<std::string> ServerProcess::waitForLine(const std::function<bool(const std::string&)>& matches,
                                                      std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  std::size_t seen = 0;
  std::optional<std::string> found;
  changed_.wait_for(lock, timeout, [&] {
    for (; seen < lines_.size(); ++seen) {
      if (matches(lines_[seen])) {
        found = lines_[seen];
        return true;
      }
    }
    return ended_;
  });
  return found;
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
    {
      std::lock_guard lock(mutex_);
      if (ended_) return false;
    }
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

std::vector<std::string> ServerProcess::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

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
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, 2s, [this] { return ended_; });
  return status_;
}

TlsClient::TlsClient(std::uint16_t port, const std::string& address) {
  // A server that refuses a connection resets it; writing to it must fail, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  sockaddr_storage storage{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    return;
  }
  fd_ = socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) return;
  ctx_ = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx_, TLS1_3_VERSION);
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd_);
  if (SSL_connect(ssl) == 1) {
    ssl_ = ssl;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  } else {
    SSL_free(ssl);
  }
}

TlsClient::~TlsClient() {
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) close(fd_);
}

std::string TlsClient::fingerprint() const {
  if (!ssl_) return {};
  X509* certificate = SSL_get1_peer_certificate(ssl_);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  X509_digest(certificate, EVP_sha256(), digest, &size);
  X509_free(certificate);
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

const char* TlsClient::protocol() const { return ssl_ ? SSL_get_version(ssl_) : ""; }

bool TlsClient::send(std::string_view bytes) {
  while (ssl_ && !bytes.empty()) {
    int n = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (SSL_get_error(ssl_, n) != SSL_ERROR_WANT_WRITE && SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ) return false;
    pollfd ready{fd_, POLLOUT | POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return false;
  }
  return ssl_ != nullptr;
}

// One SSL_read on the non-blocking socket, waiting while the TLS layer wants more bytes (it may
// be busy with records that carry no data, such as session tickets). Bytes read, 0 when the
// connection ended, -1 on a timeout.
int TlsClient::readWithin(char* into, int size, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int n = SSL_read(ssl_, into, size);
    if (n > 0) return n;
    if (SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ) return 0;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd_, POLLIN, 0};
    if (left <= 0ms || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return -1;
  }
}

// Appends what the server sends within the timeout; false when nothing more came.
bool TlsClient::fill(std::chrono::milliseconds timeout) {
  if (!ssl_) return false;
  char chunk[16384];
  int n = readWithin(chunk, sizeof chunk, timeout);
  if (n <= 0) return false;
  pending_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

std::optional<Response> TlsClient::read(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&] {
    return std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  std::size_t end;
  while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(left())) return std::nullopt;
  }
  Response response;
  response.head = pending_.substr(0, end);
  response.status = std::atoi(response.head.c_str() + 9);
  std::size_t start = response.head.find("\r\n");
  while (start != std::string::npos) {
    auto stop = response.head.find("\r\n", start + 2);
    auto line = response.head.substr(start + 2, stop == std::string::npos ? std::string::npos : stop - start - 2);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
      auto name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      response.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    start = stop;
  }
  auto size = static_cast<std::size_t>(std::atoll(response.headers["content-length"].c_str()));
  while (pending_.size() < end + 4 + size) {
    if (!fill(left())) return std::nullopt;
  }
  response.body = pending_.substr(end + 4, size);
  pending_.erase(0, end + 4 + size);
  return response;
}

std::optional<Response> TlsClient::request(const std::string& method, const std::string& path,
                                           const std::map<std::string, std::string>& headers, const std::string& body) {
  if (!send(requestText(method, path, headers, body))) return std::nullopt;
  return read();
}

std::string TlsClient::readSome(std::size_t count, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pending_.size() < count) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms || !fill(left)) break;
  }
  auto some = pending_.substr(0, count);
  pending_.erase(0, some.size());
  return some;
}

bool TlsClient::closedWithin(std::chrono::milliseconds timeout) {
  if (!ssl_) return true;
  char byte;
  return readWithin(&byte, 1, timeout) == 0;
}

std::string requestText(const std::string& method, const std::string& path,
                        const std::map<std::string, std::string>& headers, const std::string& body) {
  std::string text = method + " " + path + " HTTP/1.1\r\n";
  if (!headers.contains("Host")) text += "Host: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!body.empty()) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

}  // namespace vistrelo::test
