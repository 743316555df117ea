#include "server/network/tls_transport.h"

#include <openssl/err.h>
#include <sys/socket.h>

#include <asio/post.hpp>
#include <asio/ssl/error.hpp>
#include <cerrno>
#include <deque>

#include "server/network/http_parser.h"
#include "server/network/outgoing.h"

namespace vistrelo {
namespace {

using Tcp = asio::ip::tcp;

// Plaintext sealed ahead of the socket: four records, so that one send hands over 64 KB. On a
// virtual machine here a send of one 16 KB record at a time cost the kernel 2.4 times as much
// per byte as sends of 64 KB.
constexpr std::size_t sealAhead = 4 * tlsRecord;

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// What one call into OpenSSL came to.
enum class Turn { done, wantRead, wantWrite, ended, failed };

// Runs one call with the error queue and errno cleared, so that what they hold afterwards is its
// own, and says what it came to.
template <typename Call>
Turn attempt(SSL* ssl, Call call, std::error_code& error) {
  ERR_clear_error();
  errno = 0;
  int result = call();
  if (result == 1) return Turn::done;
  switch (SSL_get_error(ssl, result)) {
    case SSL_ERROR_WANT_READ: return Turn::wantRead;
    case SSL_ERROR_WANT_WRITE: return Turn::wantWrite;
    // A close_notify, or (as the context asks) the end of the connection without one.
    case SSL_ERROR_ZERO_RETURN: return Turn::ended;
    case SSL_ERROR_SYSCALL:
      error = errno != 0 ? std::error_code(errno, std::system_category()) : asio::error::connection_reset;
      return Turn::failed;
    default:
      error = std::error_code(static_cast<int>(ERR_get_error()), asio::error::get_ssl_category());
      return Turn::failed;
  }
}

// Where OpenSSL puts the records it seals once the handshake is done: appended to the string the
// BIO's data points to, for the connection to send as many at a time as the socket takes.
BIO_METHOD* sealedRecords() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "sealed records");
    BIO_meth_set_write_ex(made, [](BIO* bio, const char* bytes, std::size_t size, std::size_t* written) {
      static_cast<std::string*>(BIO_get_data(bio))->append(bytes, size);
      *written = size;
      return 1;
    });
    // Flushing is the connection's work; OpenSSL asks for it after each message of its own.
    BIO_meth_set_ctrl(made, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
    BIO_meth_set_create(made, [](BIO* bio) {
      BIO_set_init(bio, 1);
      return 1;
    });
    return made;
  }();
  return method;
}

class TlsTransport final : public Transport, public std::enable_shared_from_this<TlsTransport> {
 public:
  TlsTransport(Tcp::socket socket, SSL* ssl) : socket_(std::move(socket)), ssl_(ssl) {}

  std::optional<std::string> remoteHost() const override {
    std::error_code error;
    auto endpoint = socket_.remote_endpoint(error);
    if (error) return std::nullopt;
    auto address = endpoint.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
      return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
    }
    return address.to_string();
  }

  void setStateHandler(StateHandler handler) override { stateHandler_ = std::move(handler); }

  void start() override {}

  void receive(std::size_t, std::size_t maximum, ReceiveHandler handler) override {
    readBuffer_.resize(std::min(maximum, maxReq));
    reader_ = std::move(handler);
    handshaken_ ? read() : handshake();
  }

  void send(std::vector<Chunk> pieces, SendHandler handler) override {
    writes_.push_back({Outgoing(std::move(pieces)), std::move(handler)});
    if (handshaken_ && !waitingToWrite_) write();
  }

  void cancel() override {
    std::error_code ignored;
    socket_.close(ignored);
    report(State::cancelled);
  }

 private:
  struct Write {
    Outgoing message;
    SendHandler handler;
  };

  // Calls back once the socket is ready; a closed socket's waits end with operation_aborted.
  void await(Tcp::socket::wait_type what, void (TlsTransport::*then)(), void (TlsTransport::*stop)(std::error_code)) {
    socket_.async_wait(what, [self = shared_from_this(), then, stop](std::error_code error) {
      if (error || !self->socket_.is_open()) return (self.get()->*stop)(error ? error : asio::error::operation_aborted);
      (self.get()->*then)();
    });
  }

  // A closed socket's descriptor may already belong to another connection: OpenSSL must not
  // touch it again.
  [[nodiscard]] bool open() const { return socket_.is_open(); }

  void handshake() {
    if (!open()) return failHandshake(asio::error::bad_descriptor);
    std::error_code error;
    switch (attempt(ssl_.get(), [&] { return SSL_do_handshake(ssl_.get()); }, error)) {
      case Turn::done:
        if (!sealHere()) return failHandshake(std::make_error_code(std::errc::not_enough_memory));
        handshaken_ = true;
        if (!writes_.empty()) write();
        return read();
      case Turn::wantRead: return await(Tcp::socket::wait_read, &TlsTransport::handshake, &TlsTransport::failHandshake);
      case Turn::wantWrite: return await(Tcp::socket::wait_write, &TlsTransport::handshake, &TlsTransport::failHandshake);
      case Turn::ended: return failHandshake(asio::error::eof);
      case Turn::failed: return failHandshake(error);
    }
  }

  // Where the kernel took over the sealing, OpenSSL writes the socket itself; elsewhere the
  // records it seals collect here and go to the socket many at a time.
  [[nodiscard]] bool sealHere() {
    if (BIO_get_ktls_send(SSL_get_wbio(ssl_.get()))) return true;
    BIO* records = BIO_new(sealedRecords());
    if (!records) return false;
    BIO_set_data(records, &sealed_);
    SSL_set0_wbio(ssl_.get(), records);
    sealing_ = true;
    return true;
  }

  // Messages waiting for the handshake fail with it.
  void failHandshake(std::error_code error) {
    if (!writes_.empty()) failWrites(error);
    failRead(error);
  }

  void read() {
    if (!open()) return failRead(asio::error::bad_descriptor);
    std::size_t n = 0;
    std::error_code error;
    auto turn = attempt(ssl_.get(), [&] { return SSL_read_ex(ssl_.get(), readBuffer_.data(), readBuffer_.size(), &n); }, error);
    // Reading may have sealed an answer of TLS's own, such as a key update.
    if (sealed_.size() > sent_ && !waitingToWrite_) write();
    switch (turn) {
      case Turn::done: return completeRead(n, false, {});
      case Turn::wantRead: return await(Tcp::socket::wait_read, &TlsTransport::read, &TlsTransport::failRead);
      case Turn::wantWrite: return await(Tcp::socket::wait_write, &TlsTransport::read, &TlsTransport::failRead);
      case Turn::ended: return completeRead(0, true, {});
      case Turn::failed: return failRead(error);
    }
  }

  void failRead(std::error_code error) {
    if (error == asio::error::eof) return completeRead(0, true, {});
    if (error != asio::error::operation_aborted) report(State::failed);
    completeRead(0, false, error);
  }

  // Handlers run on a later turn of q, never inside the call that asked for them.
  void completeRead(std::size_t n, bool finished, std::error_code error) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), n, finished, error] {
      auto handler = std::exchange(self->reader_, nullptr);
      if (handler) handler(std::string_view(self->readBuffer_.data(), n), finished, error);
    });
  }

  // Hands the messages to TLS in order; a message is sent once all of it is in the kernel. The
  // socket counts as writable only while little of it is unsent, so this runs again as the peer
  // takes the bytes, and a slow peer holds up its own messages, not the kernel's memory.
  void write() {
    waitingToWrite_ = false;
    for (;;) {
      std::error_code error;
      auto turn = sealing_ ? sealAndSend(error) : writeThrough(error);
      switch (turn) {
        case Turn::done: break;
        case Turn::wantRead: return waitToWrite(Tcp::socket::wait_read);
        case Turn::wantWrite: return waitToWrite(Tcp::socket::wait_write);
        case Turn::ended: return failWrites(asio::error::eof);
        case Turn::failed: return failWrites(error);
      }
      if (writes_.empty()) return;
      asio::post(socket_.get_executor(), [handler = std::move(writes_.front().handler)] { handler({}); });
      writes_.pop_front();
    }
  }

  void waitToWrite(Tcp::socket::wait_type what) {
    waitingToWrite_ = true;
    await(what, &TlsTransport::write, &TlsTransport::failWrites);
  }

  // Seals the front message a few records ahead of the socket and sends what is sealed, until
  // the message and the records TLS sealed of its own are all in the kernel.
  Turn sealAndSend(std::error_code& error) {
    for (;;) {
      auto* message = writes_.empty() ? nullptr : &writes_.front().message;
      while (message && !message->done() && sealed_.size() - sent_ < sealAhead) {
        auto bytes = message->next(sealAhead);
        std::size_t n = 0;
        auto turn = attempt(ssl_.get(), [&] { return SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &n); }, error);
        if (turn != Turn::done) return turn;
        message->take();
      }
      if (auto turn = sendSealed(error); turn != Turn::done) return turn;
      if (!message || message->done()) return Turn::done;
    }
  }

  Turn sendSealed(std::error_code& error) {
    while (sent_ < sealed_.size()) {
      if (!open()) {
        error = asio::error::bad_descriptor;
        return Turn::failed;
      }
      auto n = ::send(socket_.native_handle(), sealed_.data() + sent_, sealed_.size() - sent_, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Turn::wantWrite;
      if (n < 0) {
        error = std::error_code(errno, std::system_category());
        return Turn::failed;
      }
      sent_ += static_cast<std::size_t>(n);
    }
    sealed_.clear();
    sent_ = 0;
    return Turn::done;
  }

  // Kernel TLS: OpenSSL hands the plaintext to the socket, a record a call.
  Turn writeThrough(std::error_code& error) {
    if (writes_.empty()) return Turn::done;
    auto& message = writes_.front().message;
    while (!message.done()) {
      if (!open()) {
        error = asio::error::bad_descriptor;
        return Turn::failed;
      }
      auto bytes = message.next();
      std::size_t n = 0;
      auto turn = attempt(ssl_.get(), [&] { return SSL_write_ex(ssl_.get(), bytes.data(), bytes.size(), &n); }, error);
      if (turn != Turn::done) return turn;
      message.take();
    }
    return Turn::done;
  }

  // Every message not yet sent fails, in the order they were asked for.
  void failWrites(std::error_code error) {
    waitingToWrite_ = false;
    if (error != asio::error::operation_aborted) report(State::failed);
    for (auto& pending : std::exchange(writes_, {})) {
      asio::post(socket_.get_executor(), [handler = std::move(pending.handler), error] { handler(error); });
    }
  }

  // The state handler hears of the end once, on a later turn of q, never inside the caller.
  void report(State state) {
    if (ended_) return;
    ended_ = true;
    asio::post(socket_.get_executor(), [self = shared_from_this(), state] {
      if (self->stateHandler_) std::exchange(self->stateHandler_, nullptr)(state);
    });
  }

  Tcp::socket socket_;
  std::unique_ptr<SSL, SslFree> ssl_;
  std::string readBuffer_;
  ReceiveHandler reader_;
  std::deque<Write> writes_;
  std::string sealed_;    // records sealed and not yet all in the kernel
  std::size_t sent_ = 0;  // the bytes of them that are
  StateHandler stateHandler_;
  bool handshaken_ = false;
  bool sealing_ = false;  // the records collect in sealed_
  bool waitingToWrite_ = false;
  bool ended_ = false;
};

}  // namespace

std::shared_ptr<Transport> makeTlsTransport(Tcp::socket socket, SSL_CTX* tls) {
  std::error_code error;
  socket.non_blocking(true, error);
  if (error) return nullptr;
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(tls));
  if (!ssl || SSL_set_fd(ssl.get(), socket.native_handle()) != 1) return nullptr;
  SSL_set_accept_state(ssl.get());
  return std::make_shared<TlsTransport>(std::move(socket), ssl.release());
}

}  // namespace vistrelo
