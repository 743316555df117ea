#include "app/system/system_services.h"

#include <QCoreApplication>
#include <QDir>

#include "app/system/log_file.h"
#include "app/system/login_item.h"
#include "app/system/open_settings.h"
#include "app/system/program_lookup.h"
#include "app/system/sleep_setting.h"
#include "app/system/vpn_address.h"

namespace vistrelo {
namespace {

QString appFolder() { return QCoreApplication::applicationDirPath(); }

QString lidHelper() {
  return findProgram(QStringLiteral("vistrelo-lid"), appFolder()).value_or(QStringLiteral("vistrelo-lid"));
}

std::filesystem::path stateFolder() {
  const auto state = qEnvironmentVariable("XDG_STATE_HOME");
  return state.startsWith(QLatin1Char('/')) ? std::filesystem::path(state.toStdString())
                                            : std::filesystem::path(QDir::homePath().toStdString()) / ".local/state";
}

}  // namespace

HostServices systemServices() {
  const auto log = stateFolder() / "vistrelo" / "vistrelo.log";
  const auto program = QCoreApplication::applicationFilePath();
  return {
      .findServer = [] { return findProgram(QStringLiteral("vistrelo-server"), appFolder()); },
      .checkPermissions = [] { return checkPermissions(); },
      .sleepDisabledNow = [] { return sleepDisabledNow(lidHelper()); },
      .setSleepDisabled = [](bool on) { return setSleepDisabled(lidHelper(), on); },
      .loginItemEnabled = [] { return loginItemEnabled(autostartFile()); },
      .setLoginItem = [program](bool on) { setLoginItem(autostartFile(), program, on); },
      .ipv4Addresses = [] { return ipv4Addresses(); },
      .openSettings = [](Permission which) { openSettings(which, appFolder()); },
      .log = [log](const QByteArray& bytes) { appendLog(log, bytes); },
      .now = [] { return QDateTime::currentDateTimeUtc(); },
      .curtain = nullptr,
      .settings = std::make_shared<QSettings>(),
      .dataFolder = DataFolder::forHome(QDir::homePath().toStdString()),
  };
}

}  // namespace vistrelo
