#include "app/widgets/toggle_switch.h"

#include <QFocusEvent>
#include <QPainter>

#include "app/widgets/look.h"

namespace vistrelo {

ToggleSwitch::ToggleSwitch(const QString& accessibleName, QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(accessibleName);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {28, 16}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  const qreal radius = track.height() / 2;
  const QColor fill = isChecked() ? tint(Tint::Accent, palette()) : tertiaryText(palette());  // as the desktop's own switches
  // The knob fades with the track: a full white knob on a dark panel read as a switch in use.
  if (!isEnabled()) painter.setOpacity(0.45);
  if (keyboardFocus_) {
    painter.setPen(QPen(tint(Tint::Accent, palette()), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, radius, radius);
  const qreal knob = track.height() - 3;
  const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
}

void ToggleSwitch::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  QAbstractButton::focusInEvent(event);
}

void ToggleSwitch::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  QAbstractButton::focusOutEvent(event);
}

}  // namespace vistrelo
