#include "app/host/host.h"

#include <signal.h>

#include <QCoreApplication>

#include "app/host/end_with_app.h"
#include "app/host/vpn_address.h"

namespace vistrelo {
namespace {

const QString startingStatus = QStringLiteral("Starting\u2026");
constexpr int pollMs = 2000;
// Long enough for the server to end on SIGTERM, short enough not to hold up leaving.
constexpr int quitWaitMs = 3000;

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QString inUse(const QString& port, const QString& program) {
  const QString words = QStringLiteral("port ") + port + QStringLiteral(" is in use");
  return program.isEmpty() ? words : words + QStringLiteral(" by ") + program;
}

// The stored map of token hash to pairing time; entries that are not numbers count as absent.
QMap<QString, double> storedTimes(const QVariant& value) {
  QMap<QString, double> times;
  if (value.typeId() != QMetaType::QVariantMap) return times;
  const auto map = value.toMap();
  for (auto entry = map.begin(); entry != map.end(); ++entry) {
    bool number = false;
    const double seconds = entry.value().toDouble(&number);
    if (number && entry.value().typeId() != QMetaType::QString) times.insert(entry.key(), seconds);
  }
  return times;
}

// Writes only a change, so views redraw only when something they show changed.
template <typename T>
bool update(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

QVariantMap storable(const QMap<QString, double>& times) {
  QVariantMap map;
  for (auto entry = times.begin(); entry != times.end(); ++entry) map.insert(entry.key(), entry.value());
  return map;
}

}  // namespace

Host::Host(HostServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), files_(services_.dataFolder) {
  pairOpenAt_ = services_.now();
  pairedAt_ = storedTimes(services_.settings->value(QStringLiteral("pairedAt")));
  status_ = startingStatus;
  if (auto* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] {
      quitting_ = true;
      endChild();
    });
  }
  loadDevices();
  store(QStringLiteral("lid"), services_.sleepDisabledNow());
  nextStart_.setSingleShot(true);
  nextStart_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire 5 % early
  connect(&nextStart_, &QTimer::timeout, this, &Host::start);
  start();
  connect(&watch_, &QTimer::timeout, this, &Host::refresh);
  watch_.start(pollMs);
}

Host::~Host() {
  if (!proc_) return;
  disconnect(proc_, nullptr, this, nullptr);
  if (proc_->state() == QProcess::NotRunning) return;
  proc_->terminate();
  proc_->waitForFinished(quitWaitMs);
}

void Host::start() {
  if (quitting_) return;
  const auto program = services_.findServer();
  if (!program) {
    setFailed(true);
    setStatus(QStringLiteral("Server missing from app"));
    return;
  }
  auto* child = new QProcess(this);
  child->setProgram(*program);
  child->setArguments({port()});
  child->setProcessEnvironment(childEnvironment());
  child->setProcessChannelMode(QProcess::MergedChannels);
  endWithApp(*child);

  if (!services_.curtain->built()) services_.curtain->build();
  setCurtainOn(false);
  services_.curtain->hide();

  setAddress({});
  setFailed(false);
  setPairOpen(false);
  setMissScreen(false);
  setMissInput(false);
  setMissCurtain(false);
  setStatus(startingStatus);
  setBackingOff(false);

  reader_ = LineReader();
  served_ = false;
  endRequested_ = false;
  runTime_.start();
  connect(child, &QProcess::readyReadStandardOutput, this, [this, child] { readChunk(child); });
  connect(child, &QProcess::finished, this, [this, child] { childEnded(child); });
  connect(child, &QProcess::errorOccurred, this,
          [this, child](QProcess::ProcessError error) { launchFailed(child, error); });
  proc_ = child;
  child->start();
}

void Host::readChunk(QProcess* child) {
  const auto completed = reader_.read(child->readAllStandardOutput());
  if (!completed.log.isEmpty()) services_.log(completed.log);
  for (const auto& line : completed.lines) handleLine(line);
}

void Host::childEnded(QProcess* child) {
  disconnect(child, nullptr, this, nullptr);
  child->deleteLater();
  if (proc_ == child) proc_ = nullptr;
  const auto wait = restartDelay_.after(
      {.lasted = std::chrono::milliseconds(runTime_.elapsed()), .served = served_, .requested = endRequested_});
  setBackingOff(wait > RestartDelay::firstWait);
  nextStart_.start(wait);
}

void Host::launchFailed(QProcess* child, QProcess::ProcessError error) {
  if (error != QProcess::FailedToStart) return;
  disconnect(child, nullptr, this, nullptr);
  child->deleteLater();
  if (proc_ == child) proc_ = nullptr;
  setFailed(true);
  setStatus(QStringLiteral("Start failed: ") + child->errorString());
}

void Host::handleLine(const QString& line) {
  using Kind = StatusLine::Kind;
  const auto parsed = parseStatusLine(line.toStdString());
  switch (parsed.kind) {
    case Kind::Address:
      served_ = true;
      if (address_.isEmpty()) setAddress(text(parsed.address));
      break;
    case Kind::PairFrom:
      from_ = PairOrigin{text(parsed.ip), parsed.location};
      break;
    case Kind::Pair:
      emit pairRequested(PairRequest{
          .name = text(parsed.name),
          .pin = text(parsed.pin),
          .ip = from_ ? from_->ip : QString(),
          .loc = from_ ? from_->loc : std::nullopt,
          .openedAt = pairOpen_ ? pairOpenAt_ : QDateTime::currentDateTime(),
          .mapTiles = showMaps(),
      });
      break;
    case Kind::PairOpen:
      // The time first: views redraw the countdown when pairOpen changes.
      pairOpenAt_ = services_.now();
      trustedBefore_ = files_.trustedIds();
      setPairOpen(true);
      break;
    case Kind::PairClosed:
      setPairOpen(false);
      break;
    case Kind::Curtain:
      curtain(parsed.curtainOn);
      break;
    case Kind::PairEnd:
      emit pairEnded();
      markPaired();
      break;
    case Kind::ScreenMissing:
      setMissScreen(true);
      break;
    case Kind::InputMissing:
      setMissInput(true);
      break;
    case Kind::CurtainMissing:
      setMissCurtain(true);
      break;
    case Kind::Error:
      showError(text(parsed.text));
      break;
    case Kind::Other:
      break;
  }
}

void Host::showError(const QString& line) {
  setFailed(true);
  // The server can only say that it cannot listen; this computer can say who listens instead.
  const QString port = this->port();
  if (line.contains(QStringLiteral("port ") + port + QLatin1Char(' '))) {
    if (const auto user = services_.portUser(port.toUShort())) {
      setStatus(inUse(port, *user));
      return;
    }
  }
  setStatus(line);
}

void Host::refresh() {
  loadDevices();
  const auto granted = services_.checkPermissions();
  // A permission that was missing at the last poll and is there now needs a new server: the
  // running one decided at its start what it can do.
  if ((lastAX_ == true && granted.input) || (lastScr_ == true && granted.screen)) restart();
  lastAX_ = !granted.input;
  lastScr_ = !granted.screen;
  setMissInput(!granted.input);
  setMissScreen(!granted.screen);
}

void Host::curtain(bool on) {
  setCurtainOn(on);
  if (on) {
    services_.curtain->show();
  } else {
    services_.curtain->hide();
  }
}

void Host::hideCurtain() { curtain(false); }

void Host::markPaired() {
  const auto keys = files_.trustedIds();
  const auto before = trustedBefore_.value_or(keys);
  const double now = services_.now().toMSecsSinceEpoch() / 1000.0;
  for (const auto& id : keys) {
    if (!before.contains(id)) pairedAt_.insert(id, now);
  }
  trustedBefore_.reset();
  loadDevices();
  store(QStringLiteral("pairedAt"), storable(pairedAt_));
  emit devicesChanged();  // the captions show the new pairing time even when the rows did not change
}

void Host::loadDevices() {
  auto rows = files_.load();
  if (sameRows(rows, devices_)) return;
  devices_ = std::move(rows);
  emit devicesChanged();
}

void Host::setAllowed(const QString& id, bool allowed) {
  files_.allow(id, allowed);
  loadDevices();
  restart();
}

void Host::removeDevice(const QString& id) {
  files_.remove(id);
  loadDevices();
  restart();
}

void Host::restart() {
  if (!proc_ && nextStart_.isActive()) {
    nextStart_.stop();
    start();
    return;
  }
  endRequested_ = true;
  endChild();
}

void Host::openPairing() { signalChild(SIGUSR1); }

void Host::endPairing() { signalChild(SIGUSR2); }

void Host::quit() {
  quitting_ = true;
  endChild();
  QCoreApplication::quit();
}

void Host::endChild() { signalChild(SIGTERM); }

// Only a child that is still running: once its exit is handled its process id may belong to
// another process.
void Host::signalChild(int number) {
  if (!proc_ || proc_->state() != QProcess::Running) return;
  (void)::kill(static_cast<pid_t>(proc_->processId()), number);
}

QProcessEnvironment Host::childEnvironment() const {
  auto environment = QProcessEnvironment::systemEnvironment();
  if (!awake()) environment.insert(QStringLiteral("VISTRELO_SLEEP"), QStringLiteral("1"));
  if (manualPair()) environment.insert(QStringLiteral("VISTRELO_MANUAL_PAIR"), QStringLiteral("1"));
  if (lid()) environment.insert(QStringLiteral("VISTRELO_LID"), QStringLiteral("1"));
  return environment;
}

// The setting "port" lets a computer where something else holds 8080 move the server.
QString Host::port() const {
  bool number = false;
  const int port = services_.settings->value(QStringLiteral("port")).toInt(&number);
  return number && port > 0 && port <= 65535 ? QString::number(port) : QStringLiteral("8080");
}

bool Host::awake() const { return services_.settings->value(QStringLiteral("awake"), true).toBool(); }

void Host::setAwake(bool on) {
  store(QStringLiteral("awake"), on);
  restart();
}

bool Host::manualPair() const {
  return services_.settings->value(QStringLiteral("manualPair"), false).toBool();
}

void Host::setManualPair(bool on) {
  store(QStringLiteral("manualPair"), on);
  restart();
}

bool Host::lid() const { return services_.settings->value(QStringLiteral("lid"), false).toBool(); }

bool Host::setLid(bool on) {
  const bool changed = services_.setSleepDisabled(on);
  if (changed) store(QStringLiteral("lid"), on);
  restart();
  return changed;
}

bool Host::showMaps() const { return services_.settings->value(QStringLiteral("showMaps"), true).toBool(); }

// The server does not draw maps: nothing to restart.
void Host::setShowMaps(bool on) { store(QStringLiteral("showMaps"), on); }

bool Host::atLogin() const { return services_.loginItemEnabled(); }

bool Host::setAtLogin(bool on) {
  services_.setLoginItem(on);
  return services_.loginItemEnabled();
}

std::optional<QString> Host::vpnAddress() const { return vpnAddressIn(services_.ipv4Addresses()); }

void Host::openSettings(Permission which) { services_.openSettings(which); }

void Host::store(const QString& key, const QVariant& value) {
  services_.settings->setValue(key, value);
  services_.settings->sync();
}

void Host::setAddress(const QString& value) {
  if (update(address_, value)) emit addressChanged();
}
void Host::setFailed(bool value) {
  if (update(failed_, value)) emit failedChanged();
}
void Host::setPairOpen(bool value) {
  if (update(pairOpen_, value)) emit pairOpenChanged();
}
void Host::setMissScreen(bool value) {
  if (update(missScreen_, value)) emit missScreenChanged();
}
void Host::setMissInput(bool value) {
  if (update(missInput_, value)) emit missInputChanged();
}
void Host::setStatus(const QString& value) {
  if (update(status_, value)) emit statusChanged();
}
void Host::setCurtainOn(bool value) {
  if (update(curtainOn_, value)) emit curtainOnChanged();
}
void Host::setMissCurtain(bool value) {
  if (update(missCurtain_, value)) emit missCurtainChanged();
}
void Host::setBackingOff(bool value) {
  if (update(backingOff_, value)) emit backingOffChanged();
}

}  // namespace vistrelo
