#include "app/devices/countdown.h"

#include <algorithm>

namespace vistrelo {

int secondsLeft(const QDateTime& start, const QDateTime& now) {
  const qint64 elapsed = start.msecsTo(now) / 1000;
  return static_cast<int>(std::clamp<qint64>(pairingSeconds - elapsed, 0, pairingSeconds));
}

QString countdownText(int seconds) {
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace vistrelo
