#include "app/system/program_lookup.h"

#include <QDir>
#include <QFileInfo>

namespace vistrelo {

std::optional<QString> findProgram(const QString& name, const QString& appFolder) {
  const QDir folder(appFolder);
  for (const auto& candidate : {folder.filePath(name), folder.filePath(QStringLiteral("../libexec/vistrelo/") + name)}) {
    const QFileInfo file(candidate);
    if (file.isFile() && file.isExecutable()) return file.canonicalFilePath();
  }
  return std::nullopt;
}

}  // namespace vistrelo
