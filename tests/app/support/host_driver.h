#pragma once
// A real Host whose server is the echo child: the test puts Host into the states the views
// show by having the "server" print the very lines the real one prints, and by changing the
// files and answers of Host's recording seams.

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/host/host.h"
#include "base/status_line.h"
#include "base/trust_files.h"
#include "tests/app/support/fake_services.h"
#include "tests/app/support/ui.h"
#include "tests/support/temp_folder.h"

namespace vistrelo::test {

class HostDriver {
 public:
  struct Options {
    QString server = QStringLiteral(VISTRELO_ECHO_CHILD);
    QVariantMap settings;  // stored before Host reads them
  };
  HostDriver() : HostDriver(Options{}) {}
  explicit HostDriver(const Options& options) : recorder(std::make_shared<Recorder>()) {
    recorder->server = options.server;
    recorder->now = QDateTime::currentDateTimeUtc();
    // The server child finds its data folder from the environment Host passes on.
    setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
    std::filesystem::create_directories(data().dir);
    HostServices services = fakeServices(recorder, folder.path());
    services.dataFolder = data();
    for (auto setting = options.settings.begin(); setting != options.settings.end(); ++setting)
      services.settings->setValue(setting.key(), setting.value());
    host_.emplace(std::move(services));
    waitUntil([this] { return child() != nullptr; });
  }

  [[nodiscard]] DataFolder data() const { return DataFolder{folder.path() / "vistrelo"}; }

  [[nodiscard]] Host& host() { return *host_; }

  /// The running server child, or none.
  [[nodiscard]] QProcess* child() const {
    for (auto* process : host_->findChildren<QProcess*>())
      if (process->state() == QProcess::Running) return process;
    return nullptr;
  }

  /// The child prints the line; returns once Host has read it.
  void say(const std::string& line) {
    QProcess* running = child();
    if (!running) return;
    QSignalSpy read(running, &QProcess::readyReadStandardOutput);
    running->write(QByteArray::fromStdString(line + "\n"));
    read.wait(10000);
    QCoreApplication::processEvents();
  }

  void run(const QString& address) { say("https://" + address.toStdString()); }
  void fail(const QString& status) { say(status.toStdString()); }
  /// The permission check answers so from now on; a missing one is also announced at once.
  void missing(bool screen, bool input) {
    recorder->permissions = {};
    if (screen) recorder->permissions.screen = notGranted(Permission::Screen, "the screen cannot be read");
    if (input) recorder->permissions.input = notGranted(Permission::Input, "no XTEST extension");
    if (screen) say(lines::screenMissing());
    if (input) say(lines::inputMissing());
    waitUntil([&] { return host_->missScreen() == screen && host_->missInput() == input; });
  }
  /// Writes the device files as the server would; `pairedAt` devices pair through a pairing
  /// window at that time, as the status lines of a real pairing make Host note it.
  void devices(const QList<Device>& devices, const QMap<QString, double>& pairedAt = {}) {
    Devices trusted, known;
    for (const Device& device : devices) {
      known[device.id.toStdString()] = device.name.toStdString();
      if (device.allowed && !pairedAt.contains(device.id)) trusted[device.id.toStdString()] = device.name.toStdString();
    }
    write(trusted, known);
    for (auto time = pairedAt.begin(); time != pairedAt.end(); ++time) {
      recorder->now = QDateTime::fromMSecsSinceEpoch(qint64(time.value() * 1000));
      say(lines::pairOpen());
      for (const Device& device : devices)
        if (device.id == time.key()) trusted[device.id.toStdString()] = device.name.toStdString();
      write(trusted, known);
      say(lines::pairEnd());
      say(lines::pairClosed());
    }
    recorder->now = QDateTime::currentDateTimeUtc();
    waitUntil([&] { return sameRows(host_->devices(), sorted(devices)); });
  }
  void curtain(bool on) { say(lines::curtain(on)); }
  void openPairing(const QDateTime& at) {
    recorder->now = at;
    say(lines::pairOpen());
    recorder->now = QDateTime::currentDateTimeUtc();
  }
  void closePairing() { say(lines::pairClosed()); }
  void pairFrom(const QString& ip, std::optional<Coordinate> loc) { say(lines::pairFrom(ip.toStdString(), loc)); }
  void pair(const QString& pin, const QString& name) { say(lines::pair(pin.toStdString(), name.toStdString())); }
  void pairEnd() { say(lines::pairEnd()); }

  TempFolder folder;
  std::shared_ptr<Recorder> recorder;

 private:
  void write(const Devices& trusted, const Devices& known) {
    putFile(data().trustFile(), encodeDevices(trusted));
    putFile(data().knownFile(), encodeDevices(known));
  }
  static QList<Device> sorted(const QList<Device>& devices) {
    Devices trusted, known;
    for (const Device& device : devices) {
      known[device.id.toStdString()] = device.name.toStdString();
      if (device.allowed) trusted[device.id.toStdString()] = device.name.toStdString();
    }
    return deviceRows(trusted, known);
  }

  std::optional<Host> host_;
};

/// A server that cannot listen on its port, as when another program holds it: a script in the
/// folder, for HostDriver::Options::server.
inline QString portTakenServer(const TempFolder& folder) {
  const auto script = folder.path() / "port-taken";
  putFile(script, "#!/bin/sh\necho \"Error: port $1 not usable\"\nexit 1\n");
  std::filesystem::permissions(script, std::filesystem::perms(0700));
  return QString::fromStdString(script.string());
}

/// With that server, waits until Host waits longer than a second for the next start, its status
/// naming nginx as the port's holder.
inline void backingOff(HostDriver& drive) {
  drive.recorder->portUser = QStringLiteral("nginx");
  // Each failure tells the status again, so a later one names who holds the port.
  EXPECT_TRUE(waitUntil([&] { return drive.host().backingOff() && drive.host().status().endsWith(QStringLiteral("nginx")); },
                        std::chrono::seconds(30)));
}

}  // namespace vistrelo::test
