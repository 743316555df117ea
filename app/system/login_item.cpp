#include "app/system/login_item.h"

#include <syslog.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace vistrelo {
namespace {

// Desktop entry quoting: the argument in double quotes, with \ " ` $ escaped by a backslash
// and % doubled.
QString quotedArgument(QString argument) {
  for (const char* special : {"\\", "\"", "`", "$"}) {
    argument.replace(QLatin1String(special), QLatin1String("\\") + QLatin1String(special));
  }
  argument.replace(QLatin1Char('%'), QLatin1String("%%"));  // field codes start with %
  return QLatin1Char('"') + argument + QLatin1Char('"');
}

void report(const QString& description) {
  ::syslog(LOG_WARNING, "Vistrelo login item: %s", description.toUtf8().constData());
}

}  // namespace

QString autostartFile() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/autostart/vistrelo.desktop");
}

QString autostartEntry(const QString& program) {
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Vistrelo\n"
             "Comment=Lets your paired phone see and control this computer\n"
             "Exec=%1\n"
             "Icon=vistrelo\n"
             "Terminal=false\n")
      .arg(quotedArgument(program).replace(QLatin1Char('\\'), QLatin1String("\\\\")));
}

bool loginItemEnabled(const QString& file) {
  QFile entry(file);
  if (!entry.open(QIODevice::ReadOnly)) return false;
  bool inEntryGroup = false;
  for (const auto& raw : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
    const auto line = raw.trimmed();
    if (line.startsWith(QLatin1Char('['))) inEntryGroup = line == QLatin1String("[Desktop Entry]");
    const auto equals = line.indexOf(QLatin1Char('='));
    if (inEntryGroup && equals > 0 && line.left(equals).trimmed() == QLatin1String("Hidden") &&
        line.mid(equals + 1).trimmed() == QLatin1String("true")) {
      return false;
    }
  }
  return true;
}

void setLoginItem(const QString& file, const QString& program, bool on) {
  if (!on) {
    if (QFileInfo::exists(file) && !QFile::remove(file)) report(QStringLiteral("cannot remove ") + file);
    return;
  }
  if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
    report(QStringLiteral("cannot create the folder of ") + file);
    return;
  }
  QFile entry(file);
  const auto bytes = autostartEntry(program).toUtf8();
  if (!entry.open(QIODevice::WriteOnly | QIODevice::Truncate) || entry.write(bytes) != bytes.size()) {
    report(entry.errorString());
  }
}

}  // namespace vistrelo
