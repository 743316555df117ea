#include "app/panel/header_status.h"

#include <QObject>

#include "app/devices/countdown.h"

namespace vistrelo {

HeaderStatus headerStatus(bool failed, bool permissionMissing, const QString& address, const QString& status) {
  const Tint dot = failed ? Tint::Red : permissionMissing ? Tint::Orange : address.isEmpty() ? Tint::Grey : Tint::Green;
  const QString error = QStringLiteral("Error: ");
  if (failed) return {dot, QObject::tr("Error: ") + QString(status).remove(error), {}};
  if (permissionMissing) return {dot, QObject::tr("Permission needed"), {}};
  if (!address.isEmpty()) return {dot, QObject::tr("Running on "), address};
  return {dot, QObject::tr("Starting\u2026"), {}};
}

QString waitingText(int secondsLeft) {
  return QObject::tr("Waiting for your iPhone\u2026 (%1)").arg(countdownText(secondsLeft));
}

}  // namespace vistrelo
