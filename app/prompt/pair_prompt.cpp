#include "app/prompt/pair_prompt.h"

#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/host/host.h"
#include "app/platform/window_stacking.h"
#include "app/prompt/pair_card.h"
#include "app/prompt/tile_loader.h"

namespace vistrelo {

namespace {

constexpr int fadeMs = 200;
constexpr std::chrono::seconds closeAfter(120);

/// A floating window that never takes the keyboard focus, so the code can be read while the
/// user keeps typing elsewhere, and that the window manager keeps above other windows.
void makeFloating(QWidget& window) {
  window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::WindowDoesNotAcceptFocus);
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setAttribute(Qt::WA_DeleteOnClose);
  window.setWindowTitle(QObject::tr("Pair iPhone"));
}

/// The window has its size already.
void centreOnScreen(QWidget& window) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  window.move(screen.center() - window.rect().center());
}

void fadeIn(QWidget& window) {
  window.setWindowOpacity(0);
  auto* fade = new QPropertyAnimation(&window, "windowOpacity", &window);
  fade->setDuration(fadeMs);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

PairPrompt::PairPrompt(Host& host, WindowStacking& stacking, TileLoader& tiles, std::span<const Place> places,
                       RunLater later, QObject* parent)
    : QObject(parent), host_(host), stacking_(stacking), tiles_(tiles), places_(places), later_(std::move(later)) {
  if (!later_) later_ = [this](std::chrono::milliseconds delay, std::function<void()> run) {
    QTimer::singleShot(delay, this, std::move(run));
  };
  connect(&host_, &Host::pairRequested, this, &PairPrompt::show);
  connect(&host_, &Host::pairEnded, this, &PairPrompt::close);
}

void PairPrompt::show(const PairRequest& request) {
  close();
  card_ = new PairCard(request, [this] { cancel(); }, tiles_, places_);
  makeFloating(*card_);
  // On every desktop and above other windows, out of task bars, as the curtain is.
  stacking_.prepare(card_->winId());
  centreOnScreen(*card_);
  fadeIn(*card_);
  card_->show();
  // A prompt replaced in the meantime is its successor's to close.
  later_(closeAfter, [this, shownCard = card_] {
    if (card_ == shownCard) close();
  });
  emit shown(card_);
}

QString PairPrompt::tileHost() const {
  const QString host = QUrl(tiles_.server().pattern).host();
  return host.isEmpty() ? QStringLiteral("the tile server") : host;
}

void PairPrompt::cancel() {
  host_.endPairing();
  close();
}

void PairPrompt::close() {
  if (card_) card_->close();
  card_ = nullptr;
}

}  // namespace vistrelo
