#include "app/panel/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

#include "base/user_folders.h"

namespace vistrelo {

namespace {

constexpr int timeoutMs = 2000;
// A first start holds the lock a moment before it listens; a later start waits that long.
constexpr int answerWithinMs = 5000;
constexpr int retryMs = 100;

QString folder() {
  const auto folders = userFolders(processEnvironment);
  return QString::fromStdString((folders.runtime.empty() ? folders.cache : folders.runtime).string());
}

/// Whether the other end of the connection runs as this process's user.
bool sameUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::getuid();
}

/// The lock file opened, or -1 when it cannot be, or is another user's.
int openLock(const QString& path) {
  const QString parent = QFileInfo(path).path();
  if (!QFileInfo::exists(parent) && QDir().mkpath(parent)) (void)::chmod(QFile::encodeName(parent).constData(), 0700);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::getuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

InstanceFiles instanceFiles() {
  // One pair per display: another X server (a second seat, a nested or virtual one) has an app
  // of its own.
  const QString display = qEnvironmentVariable("DISPLAY").remove(QLatin1Char('/')).remove(QLatin1Char(':'));
  const QString base = folder() + QStringLiteral("/vistrelo-") + display;
  return {base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
}

SingleInstance::SingleInstance(InstanceFiles files, QObject* parent) : QObject(parent), files_(std::move(files)) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      if (!sameUser(*socket)) {
        socket->abort();
        continue;
      }
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        if (socket->readAll().contains("open") && open_) open_();
      });
    }
  });
}

SingleInstance::~SingleInstance() {
  if (lock_ >= 0) ::close(lock_);
}

SingleInstance::Start SingleInstance::claim() {
  lock_ = openLock(files_.lock);
  if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(lock_);
    lock_ = -1;
    return handOver() ? Start::HandedOver : Start::Unanswered;
  }
  // Without a lock of its own (no folder, a file of another user's, a file system without
  // locks) the app runs unguarded rather than not at all.
  listen();
  return Start::First;
}

bool SingleInstance::handOver() const {
  const QDeadlineTimer deadline(answerWithinMs);
  do {
    QLocalSocket socket;
    socket.connectToServer(files_.socket);
    if (socket.waitForConnected(timeoutMs) && sameUser(socket)) {
      socket.write("open\n");
      return socket.waitForBytesWritten(timeoutMs);
    }
    QThread::msleep(retryMs);
  } while (!deadline.hasExpired());
  return false;
}

void SingleInstance::listen() {
  // The lock is ours, so a socket there is one that an instance left behind when it crashed.
  QLocalServer::removeServer(files_.socket);
  if (!server_.listen(files_.socket)) listenError_ = server_.errorString();
}

}  // namespace vistrelo
