#pragma once
// Host's seams as a test gives them: a recording fake for each, files in a temporary folder.

#include <QDateTime>
#include <QSettings>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/host/host_services.h"

namespace vistrelo::test {

/// Records the curtain calls Host makes.
class RecordingCurtain : public Curtain {
 public:
  [[nodiscard]] bool built() const override { return builds > 0; }
  void build() override { ++builds; }
  void show() override { calls << "show"; }
  void hide() override { calls << "hide"; }

  int builds = 0;
  QStringList calls;
};

/// What the fakes saw and what they answer; tests change the answers as they go.
struct Recorder {
  std::optional<QString> server;
  Permissions permissions;  // both granted
  bool sleepDisabled = false;
  bool sleepChangeWorks = true;
  std::vector<bool> sleepChanges;
  bool loginItem = false;
  std::vector<std::uint32_t> addresses;
  std::vector<Permission> settingsOpened;
  std::optional<QString> portUser;
  QByteArray log;
  QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  std::shared_ptr<RecordingCurtain> curtain = std::make_shared<RecordingCurtain>();
};

/// The seams, answering from the recorder, with settings in an INI file and the data folder
/// in the given folder.
inline HostServices fakeServices(const std::shared_ptr<Recorder>& r, const std::filesystem::path& folder) {
  return {
      .findServer = [r] { return r->server; },
      .checkPermissions = [r] { return r->permissions; },
      .sleepDisabledNow = [r] { return r->sleepDisabled; },
      .setSleepDisabled = [r](bool on) {
        r->sleepChanges.push_back(on);
        return r->sleepChangeWorks;
      },
      .loginItemEnabled = [r] { return r->loginItem; },
      .setLoginItem = [r](bool on) { r->loginItem = on; },
      .ipv4Addresses = [r] { return r->addresses; },
      .openSettings = [r](Permission which) { r->settingsOpened.push_back(which); },
      .portUser = [r](std::uint16_t) { return r->portUser; },
      .log = [r](const QByteArray& bytes) { r->log += bytes; },
      .now = [r] { return r->now; },
      .curtain = r->curtain,
      .settings = std::make_shared<QSettings>(QString::fromStdString((folder / "settings.ini").string()), QSettings::IniFormat),
      .dataFolder = DataFolder{folder / "data"},
  };
}

}  // namespace vistrelo::test
