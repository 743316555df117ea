#pragma once
// Cuts the server's output, as it arrives in chunks, into status lines and the log's bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vistrelo {

/// The lines that one read of the output completes, and what the log gets of them.
struct CompletedLines {
  QStringList lines;  // every complete line, in order, empty ones kept
  QByteArray log;     // the lines the log may keep, each ended by a line feed; empty: nothing
};

/// One run of the server's output. Each chunk is decoded as UTF-8 on its own, so a character
/// split across two reads becomes replacement characters rather than waiting for the next read.
class LineReader {
 public:
  /// The lines that this chunk completes; none until a line feed arrives.
  [[nodiscard]] CompletedLines read(const QByteArray& bytes);

 private:
  QString buffer_;
};

}  // namespace vistrelo
