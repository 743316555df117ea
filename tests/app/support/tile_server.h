#pragma once
// An XYZ tile server on loopback for the map tests: every tile is a small PNG of its own
// colour, or, when refusing, a 403 as a tile server gives a client it has blocked; or one of the
// answers of a broken or hostile server.

#include <QImage>
#include <QStringList>
#include <QTcpServer>

namespace vistrelo::test {

class TileServer : public QObject {
 public:
  enum class Answer {
    Tile,
    Refusal,
    Endless,     // 64 MB without a length, as fast as the client reads
    Oversized,   // the same, announced by its Content-Length
    Trickling,   // one byte every 200 ms
  };

  TileServer();
  /// "http://127.0.0.1:PORT/{z}/{x}/{y}.png"
  [[nodiscard]] QString pattern() const;
  void refuse(bool refusing) { answer_ = refusing ? Answer::Refusal : Answer::Tile; }
  void answerWith(Answer answer) { answer_ = answer; }
  /// Whether some endless answer was sent to its end: the client read it all.
  [[nodiscard]] bool sentItAll() const { return sentItAll_; }
  /// The paths asked for, and the User-Agent of each request, in order.
  [[nodiscard]] const QStringList& paths() const { return paths_; }
  [[nodiscard]] const QStringList& userAgents() const { return userAgents_; }

 private:
  void answer(QTcpSocket* socket);
  void stream(QTcpSocket* socket);
  void trickle(QTcpSocket* socket);

  QTcpServer server_;
  Answer answer_ = Answer::Tile;
  bool sentItAll_ = false;
  QStringList paths_, userAgents_;
};

}  // namespace vistrelo::test
