#include "app/host/line_reader.h"

#include "base/status_line.h"

namespace vistrelo {

CompletedLines LineReader::read(const QByteArray& bytes) {
  if (bytes.isEmpty()) return {};
  buffer_ += QString::fromUtf8(bytes);
  const auto cut = buffer_.lastIndexOf(QLatin1Char('\n'));
  if (cut < 0) return {};
  CompletedLines completed{.lines = buffer_.left(cut).split(QLatin1Char('\n'))};
  buffer_.remove(0, cut + 1);
  QStringList kept;
  for (const auto& line : completed.lines) {
    if (!keptOutOfLog(line.toStdString())) kept << line;
  }
  // A chunk of dropped lines still adds its line feed, so the log shows where they were.
  completed.log = kept.join(QLatin1Char('\n')).toUtf8() + '\n';
  return completed;
}

}  // namespace vistrelo
