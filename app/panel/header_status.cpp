#include "app/panel/header_status.h"

#include "app/devices/countdown.h"

namespace vistrelo {

HeaderStatus headerStatus(bool failed, bool permissionMissing, const QString& address, const QString& status) {
  const Tint dot = failed ? Tint::Red : permissionMissing ? Tint::Orange : address.isEmpty() ? Tint::Grey : Tint::Green;
  const QString error = QStringLiteral("Error: ");
  if (failed) return {dot, error + QString(status).remove(error), {}};
  if (permissionMissing) return {dot, QStringLiteral("Permission needed"), {}};
  if (!address.isEmpty()) return {dot, QStringLiteral("Running on "), address};
  return {dot, QStringLiteral("Starting\u2026"), {}};
}

QString waitingText(int secondsLeft) {
  return QStringLiteral("Waiting for your iPhone\u2026 (") + countdownText(secondsLeft) + QLatin1Char(')');
}

}  // namespace vistrelo
