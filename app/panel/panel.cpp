#include "app/panel/panel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/devices/countdown.h"
#include "app/devices/paired_text.h"
#include "app/host/host.h"
#include "app/panel/device_row.h"
#include "app/panel/header_status.h"
#include "app/panel/placement.h"
#include "app/prompt/pair_prompt.h"
#include "app/widgets/group.h"
#include "app/widgets/link_button.h"
#include "app/widgets/row.h"
#include "app/widgets/spinner.h"
#include "app/widgets/symbols.h"
#include "app/widgets/text_label.h"
#include "app/widgets/toggle_switch.h"

namespace vistrelo {

namespace {

constexpr int panelWidth = 320;
constexpr int padding = 14;
constexpr int settleMs = 500;
constexpr int statusLines = 2;
const QUrl tailscaleDownload(QStringLiteral("https://tailscale.com/download/linux"));

/// Whether the widget or one of its parents below `top` was hidden on purpose (rather than not
/// shown yet).
bool hiddenOnPurpose(const QWidget* widget, const QWidget* top) {
  for (; widget && widget != top; widget = widget->parentWidget())
    if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide)) return true;
  return false;
}

QPixmap dotPixmap(const QColor& colour, qreal pixelRatio) {
  QPixmap pixmap(QSize(7, 7) * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(0, 0, 7, 7));
  return pixmap;
}

QLabel* dotLabel(Tint colour, const QString& accessibleName) {
  auto* label = new QLabel;
  label->setFixedSize(7, 7);
  label->setPixmap(dotPixmap(tint(colour, label->palette()), label->devicePixelRatioF()));
  label->setAccessibleName(accessibleName);
  return label;
}

QString dotMeaning(Tint colour) {
  switch (colour) {
    case Tint::Red: return QObject::tr("Failed");
    case Tint::Orange: return QObject::tr("Needs attention");
    case Tint::Green: return QObject::tr("Running");
    default: return QObject::tr("Not running");
  }
}

/// The words as they fit on at most `lines` lines of `width`, the last cut short with "…".
QString firstLines(const QString& words, const QFont& font, int width, int lines) {
  QTextLayout layout(words, font);
  layout.beginLayout();
  int lastStart = 0;
  for (int line = 0; line < lines; ++line) {
    QTextLine next = layout.createLine();
    if (!next.isValid()) break;
    next.setLineWidth(width);
    lastStart = next.textStart();
  }
  const bool more = layout.createLine().isValid();
  layout.endLayout();
  if (!more) return words;
  return words.left(lastStart) + QFontMetrics(font).elidedText(words.mid(lastStart), Qt::ElideRight, width);
}

TextLabel* text(const QString& words, Tone tone = Tone::Primary, int pixels = 13) {
  return new TextLabel(words, systemFont(pixels), tone);
}

/// A row's words, which take another line where they do not fit beside the row's control (the
/// countdown beside Cancel in a wide font, or a language with longer words), with some air
/// above and below once they do.
TextLabel* rowText(const QString& words, Tone tone = Tone::Primary) {
  auto* label = text(words, tone);
  wrapAcrossWidth(*label);
  label->setContentsMargins(0, 4, 0, 4);
  return label;
}

/// A switch's row, its title over a note in small print, both wrapping as they need.
Row* noted(ToggleSwitch* toggle, const QString& note) {
  auto* title = text(toggle->accessibleName());
  wrapAcrossWidth(*title);
  auto* small = text(note, Tone::Secondary, 11);
  wrapAcrossWidth(*small);
  auto* lead = vstack({title, small}, 1, 4);
  lead->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return new Row(lead, toggle);
}

/// A row's symbol: decoration beside the row's title, so screen readers are not given it.
SymbolLabel* rowSymbol(Symbol symbol) {
  auto* icon = new SymbolLabel(symbol, 16, &secondaryText, {});
  icon->setFixedWidth(20);
  return icon;
}

/// A switch whose label the row shows; screen readers get the same words.
ToggleSwitch* rowSwitch(const QString& label, bool on) {
  auto* toggle = new ToggleSwitch(label);
  toggle->setChecked(on);
  return toggle;
}

/// Sets a switch to a state without running its action.
void showQuietly(ToggleSwitch* toggle, bool on) {
  const QSignalBlocker quiet(toggle);
  toggle->setChecked(on);
}

QPushButton* barButton(const QString& label) {
  auto* button = new QPushButton(label);
  button->setFont(systemFont(13));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

Panel::Panel(Host& host, PairPrompt& prompt, QWidget* parent) : QWidget(parent), host_(host), prompt_(prompt) {
  setWindowTitle(QStringLiteral("Vistrelo"));
  setAccessibleName(QStringLiteral("Vistrelo"));
  setFixedWidth(panelWidth);
  setFont(systemFont(13));
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(padding, padding, padding, padding);
  stack->setSpacing(14);
  stack->addWidget(header());
  devices_ = new Group(QObject::tr("iPhones"));
  stack->addWidget(devices_);
  permissions_ = new Group(QObject::tr("Permissions"),
                           QObject::tr("Screen capture lets your iPhone see the screen. Input control lets it click and type."));
  stack->addWidget(permissions_);
  options_ = new Group(QObject::tr("Options"));
  stack->addWidget(options_);
  buildOptions();
  stack->addWidget(bottomBar());

  connect(&host_, &Host::failedChanged, this, &Panel::refreshHeader);
  connect(&host_, &Host::statusChanged, this, &Panel::refreshHeader);
  connect(&host_, &Host::addressChanged, this, &Panel::refreshHeader);
  connect(&host_, &Host::backingOffChanged, this, &Panel::refreshHeader);
  for (auto changed : {&Host::missScreenChanged, &Host::missInputChanged}) {
    connect(&host_, changed, this, &Panel::refreshHeader);
    connect(&host_, changed, this, &Panel::refreshPermissions);
  }
  connect(&host_, &Host::devicesChanged, this, &Panel::refreshDevices);
  connect(&host_, &Host::pairOpenChanged, this, &Panel::refreshDevices);
  connect(&host_, &Host::curtainOnChanged, this, &Panel::refreshCurtain);
  connect(&host_, &Host::missCurtainChanged, this, &Panel::refreshCurtain);
  tick_.setInterval(1000);
  connect(&tick_, &QTimer::timeout, this, &Panel::refreshPairingRow);
  minute_.setInterval(60 * 1000);
  connect(&minute_, &QTimer::timeout, this, &Panel::refreshCaptions);
  auto* quit = new QShortcut(QKeySequence::Quit, this);
  connect(quit, &QShortcut::activated, &host_, &Host::quit);

  refreshHeader();
  refreshDevices();
  refreshPermissions();
  refreshCurtain();
}

QWidget* Panel::header() {
  // The app icon keeps its own colours, at full strength; the title beside it says its name.
  auto* icon = new SymbolLabel(Symbol::App, 32, [](const QPalette&) { return QColor(Qt::black); }, {});
  icon->setFixedSize(32, 32);
  auto* title = new TextLabel(QStringLiteral("Vistrelo"), systemFont(13, QFont::DemiBold));
  dotLabel_ = dotLabel(Tint::Grey, {});
  status_ = new TextLabel({}, systemFont(11), Tone::Secondary);
  status_->setTextFormat(Qt::RichText);
  wrapAcrossWidth(*status_);
  status_->setMaximumHeight(statusLines * QFontMetrics(status_->font()).lineSpacing() + 2);
  status_->installEventFilter(this);  // the words are cut to the lines at its width
  auto* line = new QWidget;
  auto* lineLayout = new QHBoxLayout(line);
  lineLayout->setContentsMargins(0, 0, 0, 0);
  lineLayout->setSpacing(5);
  lineLayout->addWidget(dotLabel_, 0, Qt::AlignVCenter);
  lineLayout->addWidget(status_, 1);
  auto* words = new QWidget;
  auto* wordsLayout = new QVBoxLayout(words);
  wordsLayout->setContentsMargins(0, 0, 0, 0);
  wordsLayout->setSpacing(1);
  wordsLayout->addWidget(title);
  wordsLayout->addWidget(line);
  retry_ = new LinkButton(QObject::tr("Try again now"), 11, &accentColour);
  retry_->setObjectName(QStringLiteral("retry"));
  connect(retry_, &LinkButton::clicked, &host_, &Host::restart);
  wordsLayout->addWidget(retry_, 0, Qt::AlignLeft);
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(10);
  layout->addWidget(icon, 0, Qt::AlignVCenter);
  layout->addWidget(words, 1);
  return box;
}

void Panel::refreshHeader() {
  const HeaderStatus status =
      headerStatus(host_.failed(), host_.missScreen() || host_.missInput(), host_.address(), host_.status());
  dot_ = status.dot;
  dotLabel_->setPixmap(dotPixmap(tint(dot_, palette()), devicePixelRatioF()));
  dotLabel_->setAccessibleName(dotMeaning(dot_));
  // A long error shows its first lines and reads whole to a screen reader and in its tooltip.
  const int width = status_->contentsRect().width();
  const QString shown = width > 0 ? firstLines(status.text, status_->font(), width, statusLines) : status.text;
  QString rich = shown.toHtmlEscaped();
  if (!status.address.isEmpty())
    rich += QStringLiteral("<span style=\"font-family:'%1'\">%2</span>")
                .arg(monospacedFont(11).family(), status.address.toHtmlEscaped());
  status_->setText(rich);
  status_->setAccessibleName(status.text + status.address);
  status_->setToolTip(shown == status.text ? QString() : status.text);
  retry_->setVisible(host_.backingOff());
  orderTabs();
}

bool Panel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == status_ && event->type() == QEvent::Resize) refreshHeader();
  return QWidget::eventFilter(watched, event);
}

QString Panel::statusText() const { return status_->accessibleName(); }

void Panel::refreshDevices() {
  const QWidget* focused = focusWidget();
  const QString focusName = focused ? focused->objectName() : QString();
  devices_->clear();
  deviceRows_.clear();
  waiting_ = nullptr;
  const QList<Device> devices = host_.devices();
  if (devices.isEmpty()) {
    auto* empty = text(QObject::tr("No iPhones yet. Click Pair new iPhone, then open Vistrelo on your iPhone."),
                       Tone::Secondary, 12);
    wrapAcrossWidth(*empty);
    empty->setContentsMargins(0, 6, 0, 6);
    devices_->add(new Row(empty, nullptr));
  }
  const QMap<QString, double> pairedAt = host_.pairedAt();
  const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
  for (const Device& device : devices) {
    auto* row = new DeviceRow(device, pairedText(pairedAt.contains(device.id) ? std::optional(pairedAt[device.id]) : std::nullopt, now), host_);
    deviceRows_.append(row);
    devices_->add(row);
  }

  QWidget* lead = nullptr;
  QWidget* trail = nullptr;
  if (host_.pairOpen()) {
    waiting_ = rowText({}, Tone::Secondary);
    lead = hstack({new Spinner, waiting_}, 6);
    auto* cancel = new LinkButton(QObject::tr("Cancel"), 13, &accentColour);
    cancel->setObjectName(QStringLiteral("cancelPairing"));
    connect(cancel, &LinkButton::clicked, this, [this] {
      host_.endPairing();
      prompt_.close();
    });
    trail = cancel;
    tick_.start();
  } else {
    auto* pair = new QToolButton;
    pair->setObjectName(QStringLiteral("pair"));
    pair->setText(QObject::tr("Pair new iPhone\u2026"));
    pair->setIcon(symbolIcon(Symbol::Plus, accentColour(palette())));
    pair->setIconSize({16, 16});
    pair->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pair->setAutoRaise(true);
    pair->setFocusPolicy(Qt::StrongFocus);
    pair->setFont(systemFont(13));
    setTextColour(*pair, accentColour(palette()));
    connect(pair, &QToolButton::clicked, &host_, &Host::openPairing);
    lead = pair;
    tick_.stop();
  }
  devices_->add(new Row(lead, trail, true));
  refreshPairingRow();
  orderTabs();
  if (!focusName.isEmpty())  // the same control in the new rows, not in the rows on their way out
    for (QWidget* again : findChildren<QWidget*>(focusName))
      if (!hiddenOnPurpose(again, this)) again->setFocus();
  fitHeight();
}

void Panel::refreshPairingRow() {
  if (waiting_) waiting_->setText(waitingText(secondsLeft(host_.pairOpenAt(), QDateTime::currentDateTime())));
}

void Panel::refreshCaptions() {
  const QMap<QString, double> pairedAt = host_.pairedAt();
  const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
  for (DeviceRow* row : deviceRows_)
    row->setCaption(pairedText(pairedAt.contains(row->id()) ? std::optional(pairedAt[row->id()]) : std::nullopt, now));
}

void Panel::refreshPermissions() {
  permissions_->clear();
  auto perm = [this](Symbol symbol, const QString& title, bool missing, Permission pane, bool last) {
    QWidget* trail;
    if (missing) {
      auto* open = new LinkButton(QObject::tr("Open Settings"), 12, &accentColour);
      open->setObjectName(QStringLiteral("openSettings"));
      connect(open, &LinkButton::clicked, &host_, [this, pane] { host_.openSettings(pane); });
      trail = hstack({open, new SymbolLabel(Symbol::Warning, 16, [](const QPalette& p) { return tint(Tint::Orange, p); },
                                            QObject::tr("Missing"))});
    } else {
      trail = new SymbolLabel(Symbol::Check, 16, [](const QPalette& p) { return tint(Tint::Green, p); },
                              QObject::tr("Granted"));
    }
    permissions_->add(new Row(hstack({rowSymbol(symbol), rowText(title)}), trail, last));
  };
  perm(Symbol::Screen, QObject::tr("Screen capture"), host_.missScreen(), Permission::Screen, false);
  perm(Symbol::Input, QObject::tr("Input control"), host_.missInput(), Permission::Input, true);
  orderTabs();
  fitHeight();
}

void Panel::buildOptions() {
  remoteAccess_ = new Row(rowText(QObject::tr("Remote access")), nullptr);
  options_->add(remoteAccess_);

  auto* awake = rowSwitch(QObject::tr("Keep computer awake"), host_.awake());
  awake->setObjectName(QStringLiteral("awake"));
  connect(awake, &ToggleSwitch::toggled, &host_, &Host::setAwake);
  options_->add(new Row(rowText(awake->accessibleName()), awake));

  auto* manual = rowSwitch(QObject::tr("Ask before pairing"), host_.manualPair());
  manual->setObjectName(QStringLiteral("manualPair"));
  const QString help = QObject::tr(
      "When on, a code is shown only after you click Pair new iPhone\u2026 Use on hotel or shared Wi-Fi.");
  manual->setToolTip(help);
  manual->setAccessibleDescription(help);
  connect(manual, &ToggleSwitch::toggled, &host_, &Host::setManualPair);
  auto* manualLabel = rowText(manual->accessibleName());
  manualLabel->setToolTip(help);
  options_->add(new Row(manualLabel, manual));

  auto* maps = rowSwitch(QObject::tr("Show maps in the pairing prompt"), host_.showMaps());
  maps->setObjectName(QStringLiteral("showMaps"));
  connect(maps, &ToggleSwitch::toggled, &host_, &Host::setShowMaps);
  // Said where the person decides: the tiles are asked for before anyone accepts the phone.
  options_->add(noted(maps, QObject::tr("The map comes from %1, which learns the area of every iPhone that asks to "
                                         "pair. Off, the prompt draws nearby places only.")
                                 .arg(prompt_.tileHost())));

  auto* lid = rowSwitch(QObject::tr("Closed-lid access"), host_.lid());
  lid->setObjectName(QStringLiteral("lid"));
  connect(lid, &ToggleSwitch::toggled, this, [this, lid](bool on) {
    // The administrator may say no: the switch then stays where it was.
    if (!host_.setLid(on)) showQuietly(lid, host_.lid());
  });
  options_->add(noted(lid, QObject::tr("Keeps the computer running with the lid closed and adds a virtual screen. "
                                        "Don't put it in a bag.")));

  auto* atLogin = rowSwitch(QObject::tr("Start at login"), host_.atLogin());
  atLogin->setObjectName(QStringLiteral("atLogin"));
  connect(atLogin, &ToggleSwitch::toggled, this, [this, atLogin](bool on) {
    (void)host_.setAtLogin(on);
    showQuietly(atLogin, host_.atLogin());  // the switch shows what the login item really is
  });
  atLoginRow_ = new Row(rowText(atLogin->accessibleName()), atLogin);
  options_->add(atLoginRow_);

  auto* showScreen = new QPushButton(QObject::tr("Show screen"));
  showScreen->setObjectName(QStringLiteral("showScreen"));
  showScreen->setFont(systemFont(11));
  showScreen->setAutoDefault(false);
  connect(showScreen, &QPushButton::clicked, &host_, &Host::hideCurtain);
  curtainRow_ = new Row(hstack({rowSymbol(Symbol::Curtain), rowText(QObject::tr("Privacy curtain is on"))}), showScreen,
                        true);
  options_->add(curtainRow_);

  auto* noCurtain = rowSwitch(QObject::tr("Privacy curtain"), false);
  noCurtain->setObjectName(QStringLiteral("noCurtain"));
  noCurtain->setEnabled(false);
  const QString why = QObject::tr(
      "Not available on this desktop: its screen sharing shows every window, so the curtain would hide the screen "
      "from your iPhone too.");
  noCurtain->setAccessibleDescription(why);
  noCurtainRow_ = noted(noCurtain, why);
  noCurtainRow_->setLast(true);
  options_->add(noCurtainRow_);
  refreshRemoteAccess();
}

void Panel::refreshRemoteAccess() {
  QWidget* trail;
  if (const std::optional<QString> vpn = host_.vpnAddress()) {
    auto* address = text(QObject::tr("Tailscale \u00b7 %1").arg(*vpn), Tone::Secondary, 12);
    wrapAcrossWidth(*address);  // the address on a line of its own where the words are long
    address->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    trail = hstack({dotLabel(Tint::Green, QObject::tr("Connected")), address}, 5);
  } else {
    auto* get = new LinkButton(QObject::tr("Get Tailscale"), 12, &secondaryText);
    get->setObjectName(QStringLiteral("getTailscale"));
    connect(get, &LinkButton::clicked, this, [] { QDesktopServices::openUrl(tailscaleDownload); });
    // One line is too wide for the row beside "Remote access" in most desktop fonts.
    auto* notRunning = text(QObject::tr("Tailscale not running"), Tone::Secondary, 12);
    trail = new QWidget;
    auto* lines = new QVBoxLayout(trail);
    lines->setContentsMargins(0, 3, 0, 3);
    lines->setSpacing(0);
    lines->addWidget(notRunning, 0, Qt::AlignRight);
    lines->addWidget(get, 0, Qt::AlignRight);
  }
  remoteAccess_->setTrail(trail);
  orderTabs();
}

void Panel::refreshCurtain() {
  const bool on = host_.curtainOn();
  const bool missing = host_.missCurtain() && !on;
  curtainRow_->setVisible(on);
  noCurtainRow_->setVisible(missing);
  atLoginRow_->setLast(!on && !missing);
  fitHeight();
}

QWidget* Panel::bottomBar() {
  auto* restart = barButton(QObject::tr("Restart"));
  restart->setObjectName(QStringLiteral("restart"));
  setTextColour(*restart, secondaryText(palette()));
  connect(restart, &QPushButton::clicked, &host_, &Host::restart);
  auto* quit = barButton(QObject::tr("Quit Vistrelo"));
  quit->setObjectName(QStringLiteral("quit"));
  quit->setToolTip(QKeySequence(QKeySequence::Quit).toString(QKeySequence::NativeText));
  connect(quit, &QPushButton::clicked, &host_, &Host::quit);
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(restart);
  layout->addStretch(1);
  layout->addWidget(quit);
  return bar;
}

void Panel::fitHeight() {
  // Wrapped lines make the height depend on the fixed width, which sizeHint() does not know.
  // Fonts and margins are final only once the style has polished every child.
  ensurePolished();
  setFixedHeight(layout()->totalHeightForWidth(panelWidth));
  if (isVisible() && poppedUp_) place();
}

void Panel::place() {
  QScreen* screen = QGuiApplication::screenAt(anchor_.isValid() ? anchor_.center() : pointer_);
  if (!screen) screen = QGuiApplication::primaryScreen();
  move(panelPosition(size(), anchor_, pointer_, screen->availableGeometry()));
}

namespace {

/// The widgets that take the keyboard focus, in the order their layouts draw them.
void collectFocusable(QLayout* layout, QList<QWidget*>& into) {
  if (!layout) return;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* widget = item->widget()) {
      // Left out only when hidden on purpose: rows just added show on the next turn of the loop.
      if (hiddenOnPurpose(widget, widget->parentWidget())) continue;
      if (widget->focusPolicy() & Qt::TabFocus) into.append(widget);
      collectFocusable(widget->layout(), into);
    } else {
      collectFocusable(item->layout(), into);
    }
  }
}

}  // namespace

void Panel::orderTabs() {
  // Rows are rebuilt as the host changes, so the focus chain is laid again in reading order.
  focusable_.clear();
  collectFocusable(layout(), focusable_);
  for (qsizetype i = 1; i < focusable_.size(); ++i) setTabOrder(focusable_[i - 1], focusable_[i]);
}

void Panel::popUp(const QRect& icon) {
  // Not a Qt popup: screen readers are not shown popups as windows of the app, and a popup's
  // grab keeps the keyboard from the rest of the desktop. A frameless window that closes when
  // it loses the focus behaves the same to the pointer.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  poppedUp_ = true;
  anchor_ = icon;
  pointer_ = QCursor::pos();
  fitHeight();
  place();
  show();
  raise();
  activateWindow();
  shownAt_.start();
}

void Panel::showAsWindow() {
  poppedUp_ = false;
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  fitHeight();
  show();
  raise();
  activateWindow();
}

void Panel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Settings and the VPN address can change behind the panel's back: read them on every show.
  for (auto [name, value] : {std::pair{"awake", host_.awake()}, {"manualPair", host_.manualPair()},
                             {"lid", host_.lid()}, {"showMaps", host_.showMaps()},
                             {"atLogin", host_.atLogin()}})
    if (auto* toggle = findChild<ToggleSwitch*>(QString::fromLatin1(name))) showQuietly(toggle, value);
  refreshRemoteAccess();
  refreshCaptions();
  minute_.start();
  orderTabs();
  // The first control has the focus, shown only once the keyboard moves it.
  if (!focusable_.isEmpty()) focusable_.first()->setFocus(Qt::ActiveWindowFocusReason);
}

void Panel::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  minute_.stop();  // the captions are read again on the next show
}

bool Panel::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) fitHeight();
  // Closes when the focus goes elsewhere. The click on the tray icon that opened it may still
  // be moving the focus for a moment (the window manager handles the press and the release
  // apart), so a loss right after opening takes the focus back instead.
  if (event->type() == QEvent::WindowDeactivate && poppedUp_ && !QApplication::activePopupWidget()) {
    if (shownAt_.isValid() && shownAt_.elapsed() < settleMs) activateWindow();
    else close();
  }
  return QWidget::event(event);
}

void Panel::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {  // the desktop switched between light and dark
    refreshHeader();
    refreshDevices();
    if (auto* restart = findChild<QPushButton*>(QStringLiteral("restart"))) setTextColour(*restart, secondaryText(palette()));
  }
}

void Panel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Panel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  if (poppedUp_) {
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.2);
    painter.setPen(edge);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

}  // namespace vistrelo
