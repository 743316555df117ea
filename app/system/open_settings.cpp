#include "app/system/open_settings.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace vistrelo {

std::optional<QString> helpPage(Permission which, const QString& appFolder) {
  const QString name = which == Permission::Screen ? QStringLiteral("screen-recording.html")
                                                   : QStringLiteral("accessibility.html");
  const QDir folder(appFolder);
  for (const auto& candidate : {folder.filePath(QStringLiteral("help/") + name),
                                folder.filePath(QStringLiteral("../share/vistrelo/help/") + name)}) {
    if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).canonicalFilePath();
  }
  return std::nullopt;
}

void openSettings(Permission which, const QString& appFolder) {
  if (const auto page = helpPage(which, appFolder)) QDesktopServices::openUrl(QUrl::fromLocalFile(*page));
}

}  // namespace vistrelo
