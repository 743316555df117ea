#include "app/panel/single_instance.h"

#include <unistd.h>

#include <QLocalSocket>

namespace vistrelo {

namespace {

constexpr int kTimeoutMs = 2000;

/// One name per user and display: the same person's desktop starts the app once, while another
/// X server (a second seat, a nested or virtual one) has an app of its own.
QString name() {
  const QString display = qEnvironmentVariable("DISPLAY").remove(QLatin1Char('/')).remove(QLatin1Char(':'));
  return QStringLiteral("vistrelo-%1-%2").arg(::getuid()).arg(display);
}

}  // namespace

bool SingleInstance::handOver() {
  QLocalSocket socket;
  socket.connectToServer(name());
  if (!socket.waitForConnected(kTimeoutMs)) return false;
  socket.write("open\n");
  return socket.waitForBytesWritten(kTimeoutMs);
}

SingleInstance::SingleInstance(std::function<void()> open, QObject* parent) : QObject(parent) {
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  // A socket left behind by an instance that crashed would refuse the name.
  QLocalServer::removeServer(name());
  server_.listen(name());
  connect(&server_, &QLocalServer::newConnection, this, [this, open = std::move(open)] {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [socket, open] {
        if (socket->readAll().contains("open")) open();
      });
    }
  });
}

}  // namespace vistrelo
