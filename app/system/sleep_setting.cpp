#include "app/system/sleep_setting.h"

#include <QProcess>
#include <QRegularExpression>

namespace vistrelo {
namespace {

// The administrator may take as long as they like over the dialog.
constexpr int noTimeout = -1;
// The helper's status for a setting written that logind did not reload.
constexpr int writtenNotReloaded = 3;

}  // namespace

bool sleepDisabledIn(const QString& listing) {
  static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
  for (const auto& line : listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    if (line.split(blanks, Qt::SkipEmptyParts) == QStringList{"SleepDisabled", "1"}) return true;
  }
  return false;
}

bool sleepDisabledNow(const QString& helper) {
  QProcess listing;
  listing.start(helper, {});
  if (!listing.waitForFinished(noTimeout)) return false;
  return sleepDisabledIn(QString::fromUtf8(listing.readAllStandardOutput()));
}

bool setSleepDisabled(const QString& helper, bool on) {
  QProcess change;
  change.start(QStringLiteral("pkexec"), {helper, QStringLiteral("set"), on ? QStringLiteral("1") : QStringLiteral("0")});
  return change.waitForFinished(noTimeout) && change.exitStatus() == QProcess::NormalExit &&
         (change.exitCode() == 0 || change.exitCode() == writtenNotReloaded);
}

}  // namespace vistrelo
