#include "app/widgets/row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/widgets/look.h"

namespace vistrelo {

namespace {
constexpr int padding = 10;
constexpr int minHeight = 30;
}  // namespace

Row::Row(QWidget* lead, QWidget* trail, bool last, QWidget* parent) : QWidget(parent), last_(last) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(padding, 0, padding, last ? 0 : 1);
  line->setSpacing(8);
  // A lead that wants the width (wrapping text) takes it; otherwise the space between grows.
  const bool leadExpands = lead && ((lead->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) ||
                                    (lead->layout() && (lead->layout()->expandingDirections() & Qt::Horizontal)));
  if (lead) line->addWidget(lead, leadExpands ? 1 : 0, Qt::AlignVCenter);
  if (!leadExpands) line->addStretch(1);
  setTrail(trail);
  setMinimumHeight(minHeight);
  setFont(systemFont(13));
}

void Row::setLast(bool last) {
  last_ = last;
  layout()->setContentsMargins(padding, 0, padding, last ? 0 : 1);
  update();
}

void Row::setTrail(QWidget* trail) {
  if (trail_) {
    trail_->hide();
    trail_->deleteLater();  // it may be the control whose event is in progress
  }
  trail_ = trail;
  if (trail_) static_cast<QHBoxLayout*>(layout())->addWidget(trail_, 0, Qt::AlignVCenter);
}

void Row::paintEvent(QPaintEvent*) {
  if (last_) return;
  QPainter painter(this);
  painter.fillRect(QRect(padding, height() - 1, width() - padding, 1), dividerColour(palette()));
}

QWidget* hstack(std::initializer_list<QWidget*> items, int spacing) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* item : items) layout->addWidget(item, 0, Qt::AlignVCenter);
  return box;
}

QWidget* vstack(std::initializer_list<QWidget*> items, int spacing, int verticalPadding) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, verticalPadding, 0, verticalPadding);
  layout->setSpacing(spacing);
  for (QWidget* item : items) layout->addWidget(item);
  return box;
}

}  // namespace vistrelo
