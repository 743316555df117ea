#include "app/prompt/map_view.h"

#include <cmath>

#include <QPainter>
#include <QResizeEvent>

#include "app/prompt/tile_loader.h"
#include "app/widgets/look.h"
#include "app/widgets/symbols.h"

namespace vistrelo {

namespace {

constexpr double spanDegrees = 0.05;
constexpr int pinWidth = 28;

std::tuple<int, int, int> keyOf(const TileSpot& spot) { return {spot.z, spot.x, spot.y}; }

/// The tile's place widened to whole device pixels, so that neighbours meet without a seam.
QRectF onPixels(const QRectF& rect, qreal ratio) {
  return QRectF(QPointF(std::floor(rect.left() * ratio), std::floor(rect.top() * ratio)) / ratio,
                QPointF(std::ceil(rect.right() * ratio), std::ceil(rect.bottom() * ratio)) / ratio);
}

}  // namespace

MapView::MapView(Coordinate at, TileLoader* loader, std::span<const Place> places, QWidget* parent)
    : QWidget(parent), at_(at), loader_(loader), places_(places), attribution_(new QLabel(this)) {
  setFixedSize(sizeHint());
  setAccessibleName(QObject::tr("Map of where the iPhone is"));
  attribution_->setFont(systemFont(10));
  attribution_->setContentsMargins(4, 1, 4, 1);
  attribution_->setAutoFillBackground(true);
  if (loader_) {
    connect(loader_, &TileLoader::loaded, this, [this](const TileSpot& spot, const QImage& image) {
      if (std::find(wanted_.begin(), wanted_.end(), spot) == wanted_.end()) return;
      tiles_[keyOf(spot)] = image;
      placeAttribution();
      update();
    });
  }
  placeAttribution();
}

void MapView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) placeAttribution();  // the desktop went light or dark
}

void MapView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  request();
}

void MapView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  request();
}

void MapView::request() {
  const MapFrame frame = MapFrame::showing(at_, spanDegrees, size());
  const Coordinate northWest = frame.unproject({0, 0});
  const Coordinate southEast = frame.unproject({double(width()), double(height())});
  nearby_ = placesInside(places_, northWest.lat, southEast.lat, northWest.lon, southEast.lon);
  if (!loader_) return;
  std::vector<TileSpot> spots = frame.tiles(devicePixelRatioF());
  if (spots == wanted_) return;
  wanted_ = std::move(spots);
  tiles_.clear();
  for (const TileSpot& spot : wanted_) loader_->fetch(spot);
}

void MapView::placeAttribution() {
  // The tiles' owners are credited while their tiles show; the plain drawing is the gazetteer's.
  attribution_->setText(tiles_.empty() ? QObject::tr("Places: GeoNames") : loader_->server().attribution);
  attribution_->setAccessibleName(attribution_->text());
  // From the map's palette, which follows the desktop's: the label's own keeps its last colours.
  QPalette palette = this->palette();
  QColor back = palette.color(QPalette::Window);
  back.setAlphaF(0.75);
  palette.setColor(QPalette::Window, back);
  attribution_->setPalette(palette);
  attribution_->adjustSize();
  attribution_->move(width() - attribution_->width(), height() - attribution_->height());
}

void MapView::paintPlaces(QPainter& painter, const MapFrame& frame) const {
  painter.setFont(systemFont(11, QFont::Medium));
  for (const Place& place : nearby_) {
    const QPointF spot = frame.project(place.at);
    painter.setPen(Qt::NoPen);
    painter.setBrush(secondaryText(palette()));
    painter.drawEllipse(spot, 3, 3);
    painter.setPen(secondaryText(palette()));
    painter.drawText(spot + QPointF(6, 4), place.name);
  }
}

void MapView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(rect(), isDark(palette()) ? QColor(0x2c, 0x2e, 0x30) : QColor(0xee, 0xec, 0xe6));
  const MapFrame frame = MapFrame::showing(at_, spanDegrees, size());
  paintPlaces(painter, frame);
  for (const TileSpot& spot : wanted_)
    if (auto tile = tiles_.find(keyOf(spot)); tile != tiles_.end()) painter.drawImage(onPixels(spot.rect, devicePixelRatioF()), tile->second);
  const QPixmap pin = symbolPixmap(Symbol::Pin, pinWidth * 36 / 28, Qt::black, devicePixelRatioF());
  const QSizeF pinSize = pin.deviceIndependentSize();
  const QPointF tip = frame.project(at_);
  painter.drawPixmap(QPointF(tip.x() - pinSize.width() / 2, tip.y() - pinSize.height()), pin);
}

}  // namespace vistrelo
