#pragma once
// An XYZ tile server on loopback for the map tests: every tile is a small PNG of its own
// colour, or, when refusing, a 403 as a tile server gives a client it has blocked.

#include <QImage>
#include <QStringList>
#include <QTcpServer>

namespace vistrelo::test {

class TileServer : public QObject {
 public:
  TileServer();
  /// "http://127.0.0.1:PORT/{z}/{x}/{y}.png"
  [[nodiscard]] QString pattern() const;
  void refuse(bool refusing) { refusing_ = refusing; }
  /// The paths asked for, and the User-Agent of each request, in order.
  [[nodiscard]] const QStringList& paths() const { return paths_; }
  [[nodiscard]] const QStringList& userAgents() const { return userAgents_; }

 private:
  void answer(QTcpSocket* socket);

  QTcpServer server_;
  bool refusing_ = false;
  QStringList paths_, userAgents_;
};

}  // namespace vistrelo::test
