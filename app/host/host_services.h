#pragma once
// Everything Host asks of the system, as one record of seams: the real ones come from
// app/system, the session's platform and app/curtain, tests give recording fakes.

#include <QByteArray>
#include <QDateTime>
#include <QSettings>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/host/curtain.h"
#include "base/data_folder.h"
#include "base/permissions.h"

namespace vistrelo {

struct HostServices {
  /// The server executable to start, or none when the app has none.
  std::function<std::optional<QString>()> findServer;
  /// The server's own check of what this session allows.
  std::function<Permissions()> checkPermissions;
  /// The system's sleep setting: whether the lid switch is ignored.
  std::function<bool()> sleepDisabledNow;
  /// Changes it with the administrator's consent; false when that failed or was refused.
  std::function<bool(bool on)> setSleepDisabled;
  /// The login item: whether the app starts at login, and changing that.
  std::function<bool()> loginItemEnabled;
  std::function<void(bool on)> setLoginItem;
  /// This computer's IPv4 addresses in interface order, most significant byte first.
  std::function<std::vector<std::uint32_t>()> ipv4Addresses;
  /// Shows the user how to grant a missing permission.
  std::function<void(Permission which)> openSettings;
  /// Who listens on a TCP port, to name what keeps the server from it: none when nobody does,
  /// else the program's name, empty when the system does not say.
  std::function<std::optional<QString>(std::uint16_t port)> portUser;
  /// Appends status lines to the log.
  std::function<void(const QByteArray& bytes)> log;
  std::function<QDateTime()> now;
  std::shared_ptr<Curtain> curtain;
  std::shared_ptr<QSettings> settings;
  DataFolder dataFolder;
};

}  // namespace vistrelo
