#include "app/curtain/tinted_icon.h"

#include <QIcon>
#include <QPainter>

namespace vistrelo {

QPixmap tintedIcon(const QString& themeName, const QString& fallback, int size, const QColor& colour,
                   qreal pixelRatio) {
  QPixmap pixmap = QIcon::fromTheme(themeName, QIcon(fallback)).pixmap(QSize(size, size), pixelRatio);
  if (pixmap.isNull()) return pixmap;
  QPainter painter(&pixmap);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(pixmap.rect(), colour);
  return pixmap;
}

}  // namespace vistrelo
