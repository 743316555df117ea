#pragma once
// The app's one model: it supervises the server child, reads its status lines and holds what
// the tray icon, the panel and the curtain show. Lives on the UI thread.

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTimer>

#include <optional>

#include "app/devices/device_list.h"
#include "app/devices/pair_request.h"
#include "app/host/host_services.h"
#include "app/host/line_reader.h"
#include "app/host/restart_delay.h"
#include "base/status_line.h"

namespace vistrelo {

/// Where the phone of the pairing in progress connects from.
struct PairOrigin {
  QString ip;
  std::optional<Coordinate> loc;
};

class Host : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString address READ address NOTIFY addressChanged)  // empty = none
  Q_PROPERTY(bool failed READ failed NOTIFY failedChanged)
  Q_PROPERTY(bool pairOpen READ pairOpen NOTIFY pairOpenChanged)
  Q_PROPERTY(bool missScreen READ missScreen NOTIFY missScreenChanged)
  Q_PROPERTY(bool missInput READ missInput NOTIFY missInputChanged)
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  Q_PROPERTY(QList<vistrelo::Device> devices READ devices NOTIFY devicesChanged)
  Q_PROPERTY(bool curtainOn READ curtainOn NOTIFY curtainOnChanged)
  Q_PROPERTY(bool missCurtain READ missCurtain NOTIFY missCurtainChanged)
  Q_PROPERTY(bool backingOff READ backingOff NOTIFY backingOffChanged)

 public:
  /// Loads the devices, reads the sleep setting, starts the server and the 2-second poll.
  explicit Host(HostServices services, QObject* parent = nullptr);
  /// Ends a running child with SIGTERM and waits briefly for it, so it never outlives the app.
  ~Host() override;

  [[nodiscard]] QString address() const { return address_; }
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] bool pairOpen() const { return pairOpen_; }
  [[nodiscard]] bool missScreen() const { return missScreen_; }
  [[nodiscard]] bool missInput() const { return missInput_; }
  [[nodiscard]] QString status() const { return status_; }
  [[nodiscard]] QList<Device> devices() const { return devices_; }
  [[nodiscard]] bool curtainOn() const { return curtainOn_; }
  /// The server's desktop cannot keep the curtain out of the phone's picture, so it refuses it.
  [[nodiscard]] bool missCurtain() const { return missCurtain_; }
  /// The server failed at its start again and waits longer than a second for the next one.
  [[nodiscard]] bool backingOff() const { return backingOff_; }

  [[nodiscard]] QDateTime pairOpenAt() const { return pairOpenAt_; }
  [[nodiscard]] std::optional<PairOrigin> from() const { return from_; }
  [[nodiscard]] QMap<QString, double> pairedAt() const { return pairedAt_; }

  /// Ends the running child; the supervision starts a new one a second later. While it waits
  /// for the next start after a failed one, starts it now.
  void restart();
  /// SIGUSR1: the server opens its pairing window. Sent only to a running child.
  void openPairing();
  /// SIGUSR2: the server ends the pairing in progress. Sent only to a running child.
  void endPairing();
  /// Ends the child for good, then the app.
  void quit();
  void setAllowed(const QString& id, bool allowed);
  void removeDevice(const QString& id);
  /// The person at the computer takes the curtain away; the server is not told.
  void hideCurtain();

  [[nodiscard]] bool awake() const;
  void setAwake(bool on);
  [[nodiscard]] bool manualPair() const;
  void setManualPair(bool on);
  [[nodiscard]] bool lid() const;
  /// Changes the system's sleep setting; stores the setting only when that worked. The server
  /// restarts either way. Whether it worked.
  bool setLid(bool on);
  /// Whether the pairing prompt's map shows tiles from the tile server, which then learns the
  /// area of every phone that asks to pair; off, the prompt draws the nearby places alone.
  [[nodiscard]] bool showMaps() const;
  void setShowMaps(bool on);
  [[nodiscard]] bool atLogin() const;
  /// Adds or removes the login item; whether the app starts at login afterwards.
  bool setAtLogin(bool on);
  /// The computer's Tailscale address, when it has one.
  [[nodiscard]] std::optional<QString> vpnAddress() const;
  void openSettings(Permission which);

 signals:
  void addressChanged();
  void failedChanged();
  void pairOpenChanged();
  void missScreenChanged();
  void missInputChanged();
  void statusChanged();
  void devicesChanged();
  void curtainOnChanged();
  void missCurtainChanged();
  void backingOffChanged();
  /// A "PAIR " line: a phone asks to pair with this code, from where the "PAIR-FROM" line before
  /// said, in the window that opened at the last "PAIR-OPEN" (or now, when none is open).
  void pairRequested(vistrelo::PairRequest request);
  /// A "PAIR-END" line: the pairing in progress is over.
  void pairEnded();

 private:
  void start();
  void refresh();
  void readChunk(QProcess* child);
  void childEnded(QProcess* child);
  void launchFailed(QProcess* child, QProcess::ProcessError error);
  void handleLine(const QString& line);
  void showError(const QString& line);
  void curtain(bool on);
  void markPaired();
  void loadDevices();
  void endChild();
  void signalChild(int number);
  [[nodiscard]] QProcessEnvironment childEnvironment() const;
  [[nodiscard]] QString port() const;
  void store(const QString& key, const QVariant& value);

  void setAddress(const QString& value);
  void setFailed(bool value);
  void setPairOpen(bool value);
  void setMissScreen(bool value);
  void setMissInput(bool value);
  void setStatus(const QString& value);
  void setCurtainOn(bool value);
  void setMissCurtain(bool value);
  void setBackingOff(bool value);

  HostServices services_;
  DeviceFiles files_;
  QString address_;
  bool failed_ = false;
  bool pairOpen_ = false;
  bool missScreen_ = false;
  bool missInput_ = false;
  QDateTime pairOpenAt_;
  std::optional<PairOrigin> from_;
  QMap<QString, double> pairedAt_;
  QString status_;
  QList<Device> devices_;
  QTimer watch_;
  std::optional<bool> lastAX_;
  std::optional<bool> lastScr_;
  std::optional<QSet<QString>> trustedBefore_;
  QPointer<QProcess> proc_;
  QElapsedTimer runTime_;
  bool served_ = false;
  bool endRequested_ = false;
  RestartDelay restartDelay_;
  QTimer nextStart_;
  bool backingOff_ = false;
  LineReader reader_;
  bool quitting_ = false;
  bool curtainOn_ = false;
  bool missCurtain_ = false;
};

}  // namespace vistrelo
