#include "app/widgets/symbols.h"

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace vistrelo {

namespace {

QString resourceOf(Symbol symbol) {
  switch (symbol) {
    case Symbol::App: return QStringLiteral(":/icons/vistrelo.svg");  // the installed app icon
    case Symbol::Warning: return QStringLiteral(":/symbols/warning.svg");
    case Symbol::Check: return QStringLiteral(":/symbols/check.svg");
    case Symbol::Phone: return QStringLiteral(":/symbols/phone.svg");
    case Symbol::Plus: return QStringLiteral(":/symbols/plus.svg");
    case Symbol::Curtain: return QStringLiteral(":/symbols/curtain.svg");
    case Symbol::More: return QStringLiteral(":/symbols/more.svg");
    case Symbol::Screen: return QStringLiteral(":/symbols/screen.svg");
    case Symbol::Input: return QStringLiteral(":/symbols/input.svg");
    case Symbol::Pin: return QStringLiteral(":/symbols/pin.svg");
  }
  return {};
}

/// The SVG text with its "currentColor" replaced by the opaque colour, as Qt's SVG renderer
/// does not know that keyword.
QByteArray svgIn(Symbol symbol, const QColor& colour) {
  QFile file(resourceOf(symbol));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray svg = file.readAll();
  return svg.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
}

}  // namespace

QPixmap symbolPixmap(Symbol symbol, int logicalSize, const QColor& colour, qreal pixelRatio) {
  QSvgRenderer renderer(svgIn(symbol, colour));
  const QSizeF natural = renderer.defaultSize();
  const QSize size = natural.scaled(logicalSize, logicalSize, Qt::KeepAspectRatio).toSize() * pixelRatio;
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setOpacity(colour.alphaF());  // the shade of a secondary or tertiary colour
  renderer.render(&painter);
  pixmap.setDevicePixelRatio(pixelRatio);
  return pixmap;
}

QIcon symbolIcon(Symbol symbol, const QColor& colour) {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128}) icon.addPixmap(symbolPixmap(symbol, size, colour, 1));
  return icon;
}

SymbolLabel::SymbolLabel(Symbol symbol, int logicalSize, QColor (*colourFor)(const QPalette&),
                         const QString& accessibleName, QWidget* parent)
    : QLabel(parent), symbol_(symbol), size_(logicalSize), colourFor_(colourFor) {
  setAccessibleName(accessibleName);
  setAlignment(Qt::AlignCenter);
  redraw();
}

void SymbolLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ScreenChangeInternal) redraw();
}

void SymbolLabel::redraw() { setPixmap(symbolPixmap(symbol_, size_, colourFor_(palette()), devicePixelRatioF())); }

}  // namespace vistrelo
