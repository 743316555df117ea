#include "tools/phone/https_client.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tools/phone/phone_crypto.h"

namespace vistrelo::phone {

namespace {

constexpr int timeoutSeconds = 15;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trimmed(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The peer as a Host header value the server accepts: its numeric address, not a name.
std::string hostHeader(const sockaddr_storage& peer, socklen_t length, const std::string& port) {
  char text[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, text, sizeof text, nullptr, 0,
                  NI_NUMERICHOST) != 0) {
    return {};
  }
  std::string host = text;
  return (peer.ss_family == AF_INET6 ? "[" + host + "]" : host) + ":" + port;
}

int connectSocket(const Endpoint& endpoint, std::string& host) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (fd < 0) continue;
    timeval timeout{.tv_sec = timeoutSeconds, .tv_usec = 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
      continue;
    }
    sockaddr_storage peer{};
    std::memcpy(&peer, at->ai_addr, at->ai_addrlen);
    host = hostHeader(peer, at->ai_addrlen, endpoint.port);
  }
  freeaddrinfo(found);
  return fd;
}

std::string certificateFingerprint(SSL* ssl) {
  X509* certificate = SSL_get1_peer_certificate(ssl);
  if (certificate == nullptr) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  bool ok = X509_digest(certificate, EVP_sha256(), digest, &length) == 1;
  X509_free(certificate);
  return ok ? toHex({reinterpret_cast<const char*>(digest), length}) : std::string();
}

}  // namespace

std::string Endpoint::text() const {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

std::optional<Endpoint> parseEndpoint(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  std::string_view port = text.substr(colon + 1);
  if (host.empty() || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  return Endpoint{std::string(host), std::string(port)};
}

HttpsClient::~HttpsClient() {
  if (ssl_ != nullptr) {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  if (context_ != nullptr) SSL_CTX_free(context_);
  if (fd_ >= 0) close(fd_);
}

std::string HttpsClient::connect(const Endpoint& endpoint) {
  fd_ = connectSocket(endpoint, host_);
  if (fd_ < 0) return "cannot connect to " + endpoint.text();
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr) return "no TLS";
  SSL_CTX_set_min_proto_version(context_, TLS1_3_VERSION);
  // The certificate is self-signed; it is trusted by the fingerprint the caller pins instead.
  SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
  ssl_ = SSL_new(context_);
  if (ssl_ == nullptr || SSL_set_fd(ssl_, fd_) != 1 || SSL_connect(ssl_) != 1) {
    return "TLS 1.3 handshake with " + endpoint.text() + " failed";
  }
  fingerprint_ = certificateFingerprint(ssl_);
  if (fingerprint_.empty()) return "the server shows no certificate";
  return {};
}

bool HttpsClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    int written = SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()));
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool HttpsClient::fill() {
  char buffer[16384];
  int read = SSL_read(ssl_, buffer, sizeof buffer);
  if (read <= 0) return false;
  pending_.append(buffer, static_cast<std::size_t>(read));
  return true;
}

std::optional<std::string> HttpsClient::readUntil(std::string_view delimiter) {
  std::size_t at;
  while ((at = pending_.find(delimiter)) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  std::string text = pending_.substr(0, at);
  pending_.erase(0, at + delimiter.size());
  return text;
}

std::optional<std::string> HttpsClient::readExactly(std::size_t count) {
  while (pending_.size() < count) {
    if (!fill()) return std::nullopt;
  }
  std::string bytes = pending_.substr(0, count);
  pending_.erase(0, count);
  return bytes;
}

std::optional<Reply> HttpsClient::head() {
  auto text = readUntil("\r\n\r\n");
  if (!text || text->size() < 12 || !text->starts_with("HTTP/1.1 ")) return std::nullopt;
  Reply reply;
  reply.status = std::atoi(text->c_str() + 9);
  std::size_t at = text->find("\r\n");
  while (at != std::string::npos) {
    std::size_t start = at + 2;
    at = text->find("\r\n", start);
    std::string line = text->substr(start, at == std::string::npos ? std::string::npos : at - start);
    auto colon = line.find(':');
    if (colon != std::string::npos) reply.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
  }
  return reply;
}

bool HttpsClient::sendRequest(std::string_view method, std::string_view path, std::string_view body,
                              std::string_view token) {
  std::string text = std::string(method) + " " + std::string(path) + " HTTP/1.1\r\nHost: " + host_ + "\r\n";
  if (!token.empty()) text += "Authorization: Bearer " + std::string(token) + "\r\n";
  if (method == "POST") {
    text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  text += "\r\n";
  text += body;
  return send(text);
}

std::optional<Reply> HttpsClient::requestHead(std::string_view method, std::string_view path,
                                              std::string_view token) {
  if (!sendRequest(method, path, {}, token)) return std::nullopt;
  return head();
}

std::optional<Reply> HttpsClient::request(std::string_view method, std::string_view path,
                                          std::string_view body, std::string_view token) {
  if (!sendRequest(method, path, body, token)) return std::nullopt;
  auto reply = head();
  if (!reply) return std::nullopt;
  auto length = reply->headers.find("content-length");
  if (length == reply->headers.end()) return reply;
  auto bytes = readExactly(std::strtoul(length->second.c_str(), nullptr, 10));
  if (!bytes) return std::nullopt;
  reply->body = std::move(*bytes);
  return reply;
}

}  // namespace vistrelo::phone
