#include "app/widgets/group.h"

#include <QLabel>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>

#include "app/widgets/look.h"
#include "app/widgets/row.h"
#include "app/widgets/text_label.h"

namespace vistrelo {

namespace {

constexpr qreal radius = 10;

/// The card behind the rows: the control background with a faint border inside its edge.
class Card : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(groupBorder(palette()), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(inner, radius, radius);
  }
};

QLabel* secondaryLabel(const QString& text, const QFont& font, bool wrap) {
  auto* label = new TextLabel(text, font, Tone::Secondary);
  label->setWordWrap(wrap);
  label->setContentsMargins(10, 0, wrap ? 10 : 0, 0);
  return label;
}

}  // namespace

Group::Group(const QString& caption, const QString& footer, QWidget* parent) : QWidget(parent), card_(new Card) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  // Drawn in capitals by the font, so that screen readers read the word as it is written.
  QFont capitals = systemFont(11, QFont::Medium);
  capitals.setCapitalization(QFont::AllUppercase);
  stack->addWidget(secondaryLabel(caption, capitals, false));
  rows_ = new QVBoxLayout(card_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  stack->addWidget(card_);
  if (!footer.isEmpty()) stack->addWidget(secondaryLabel(footer, systemFont(11), true));
}

void Group::add(Row* row) { rows_->addWidget(row); }

void Group::clear() {
  // A row's own switch or menu may be what changed the rows: it goes once its event is over.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* row = item->widget()) {
      row->hide();
      row->deleteLater();
    }
    delete item;
  }
}

}  // namespace vistrelo
