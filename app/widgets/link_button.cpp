#include "app/widgets/link_button.h"

#include <QFocusEvent>
#include <QPainter>

#include "app/widgets/look.h"

namespace vistrelo {

LinkButton::LinkButton(const QString& text, int pixels, QColor (*colourFor)(const QPalette&), QWidget* parent)
    : QAbstractButton(parent), colourFor_(colourFor) {
  setText(text);
  setFont(systemFont(pixels));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QFont face = font();
  face.setUnderline(hovered_ || keyboardFocus_);
  painter.setFont(face);
  painter.setPen(colourFor_(palette()));
  painter.drawText(rect(), Qt::AlignCenter, text());
}

void LinkButton::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void LinkButton::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

QColor accentColour(const QPalette& palette) { return tint(Tint::Accent, palette); }

void LinkButton::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void LinkButton::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(event);
}

}  // namespace vistrelo
