#include "app/main/system_services.h"

#include <QCoreApplication>

#include "app/system/ipv4_addresses.h"
#include "app/system/log_file.h"
#include "app/system/login_item.h"
#include "app/system/open_settings.h"
#include "app/system/port_user.h"
#include "app/system/program_lookup.h"
#include "app/system/sleep_setting.h"
#include "base/old_data_folder.h"
#include "base/user_folders.h"

namespace vistrelo {
namespace {

QString appFolder() { return QCoreApplication::applicationDirPath(); }

QString lidHelper() {
  return findProgram(QStringLiteral("vistrelo-lid"), appFolder()).value_or(QStringLiteral("vistrelo-lid"));
}

}  // namespace

HostServices systemServices(const Platform& platform) {
  const auto folders = userFolders(processEnvironment);
  const auto log = folders.logFile;
  // The app reads the device files before it starts the server, so it moves an old folder first.
  const auto moved = moveOldDataFolder(folders.oldData(), folders.data);
  if (moved.line) appendLog(log, QByteArray::fromStdString(*moved.line + '\n'));
  const auto program = QCoreApplication::applicationFilePath();
  return {
      .findServer = [] { return findProgram(QStringLiteral("vistrelo-server"), appFolder()); },
      .checkPermissions = platform.permissions,
      .sleepDisabledNow = [] { return sleepDisabledNow(lidHelper()); },
      .setSleepDisabled = [](bool on) { return setSleepDisabled(lidHelper(), on); },
      .loginItemEnabled = [] { return loginItemEnabled(autostartFile()); },
      .setLoginItem = [program](bool on) { setLoginItem(autostartFile(), program, on); },
      .ipv4Addresses = [] { return ipv4Addresses(); },
      .openSettings = [](Permission which) { openSettings(which, appFolder()); },
      .portUser = [](std::uint16_t port) { return portUser(port); },
      .log = [log](const QByteArray& bytes) { appendLog(log, bytes); },
      .now = [] { return QDateTime::currentDateTimeUtc(); },
      .curtain = nullptr,
      .settings = std::make_shared<QSettings>(),
      .dataFolder = moved.folder,
  };
}

}  // namespace vistrelo
