#include "tests/app/support/tile_server.h"

#include <QBuffer>
#include <QPainter>
#include <QTcpSocket>
#include <QTimer>

namespace vistrelo::test {

namespace {

constexpr qint64 endless = 64 * 1024 * 1024;
constexpr qint64 chunk = 64 * 1024;

/// A tile that shows it is one: light land with a road across, its colour from its address.
QByteArray tilePng(const QString& path) {
  QImage tile(256, 256, QImage::Format_RGB32);
  const uint hash = qHash(path);
  tile.fill(QColor::fromHsv(int(hash % 360), 40, 235));
  QPainter painter(&tile);
  painter.setPen(QPen(Qt::white, 10));
  painter.drawLine(0, int(hash % 256), 256, int((hash / 256) % 256));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  tile.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TileServer::TileServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

QString TileServer::pattern() const {
  return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(server_.serverPort());
}

void TileServer::answer(QTcpSocket* socket) {
  if (!socket->canReadLine() || socket->property("answered").toBool()) return;
  const QByteArray all = socket->peek(16384);
  if (!all.contains("\r\n\r\n")) return;
  socket->setProperty("answered", true);
  const QList<QByteArray> lines = all.left(all.indexOf("\r\n\r\n")).split('\n');
  const QString path = QString::fromLatin1(lines.first().split(' ').value(1));
  QString agent;
  for (const QByteArray& line : lines)
    if (line.toLower().startsWith("user-agent:")) agent = QString::fromLatin1(line.mid(11).trimmed());
  paths_ << path;
  userAgents_ << agent;
  const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n";
  switch (answer_) {
    case Answer::Endless:
      socket->write(ok + "\r\n");
      return stream(socket);
    case Answer::Oversized:
      socket->write(ok + "Content-Length: " + QByteArray::number(endless) + "\r\n\r\n");
      return stream(socket);
    case Answer::Trickling:
      socket->write(ok + "Content-Length: 100000\r\n\r\n");
      return trickle(socket);
    case Answer::Tile:
    case Answer::Refusal:
      break;
  }
  const bool refusing = answer_ == Answer::Refusal;
  const QByteArray body = refusing ? QByteArray("blocked") : tilePng(path);
  socket->write((refusing ? "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\n"
                          : "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=604800\r\n") +
                QByteArray("Content-Length: ") + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  socket->disconnectFromHost();
}

// More each time the socket has room, so that what was sent is what the client read, give or
// take the kernel's buffers.
void TileServer::stream(QTcpSocket* socket) {
  auto more = [this, socket, sent = qint64(0)]() mutable {
    if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > chunk) return;
    if (sent >= endless) {
      sentItAll_ = true;
      socket->disconnectFromHost();
      return;
    }
    sent += socket->write(QByteArray(chunk, 'x'));
  };
  connect(socket, &QTcpSocket::bytesWritten, socket, more);
  more();
}

void TileServer::trickle(QTcpSocket* socket) {
  auto* every = new QTimer(socket);
  connect(every, &QTimer::timeout, socket, [socket] { socket->write("x"); });
  every->start(200);
}

}  // namespace vistrelo::test
