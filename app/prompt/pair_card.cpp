#include "app/prompt/pair_card.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/devices/countdown.h"
#include "app/prompt/map_view.h"
#include "app/prompt/pair_text.h"
#include "app/widgets/look.h"
#include "app/widgets/symbols.h"
#include "app/widgets/text_label.h"

namespace vistrelo {

namespace {

constexpr int cardWidth = 380;

/// The code in large rounded digits, each digit in a cell of the same width so that the two
/// groups line up whatever the face's own digit widths; spaces keep their own width.
class CodeLabel : public QLabel {
 public:
  explicit CodeLabel(const QString& code) : QLabel(code) {
    setFont(roundedFont(48, QFont::Bold));
    setContentsMargins(0, 4, 0, 4);
  }
  QSize sizeHint() const override { return {textWidth(), QFontMetrics(font()).height() + 8}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    int x = (width() - textWidth()) / 2;
    for (QChar c : text()) {
      const int advance = advanceOf(c);
      painter.drawText(QRect(x, 4, advance, height() - 8), Qt::AlignCenter, QString(c));
      x += advance;
    }
  }

 private:
  int advanceOf(QChar c) const {
    const QFontMetrics metrics(font());
    if (!c.isDigit()) return metrics.horizontalAdvance(c);
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit) widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
  }
  int textWidth() const {
    int width = 0;
    for (QChar c : text()) width += advanceOf(c);
    return width;
  }
};

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

}  // namespace

PairCard::PairCard(PairRequest request, std::function<void()> cancel, TileLoader& tiles,
                   std::span<const Place> places, QWidget* parent)
    : QWidget(parent), request_(std::move(request)) {
  setFixedWidth(cardWidth);
  auto* card = new QVBoxLayout(this);
  card->setContentsMargins(0, 0, 0, 0);
  card->setSpacing(10);
  if (request_.loc) {
    map_ = new MapView(*request_.loc, request_.mapTiles ? &tiles : nullptr, places);
    card->addWidget(map_);
  }

  auto* stack = new QVBoxLayout;
  stack->setContentsMargins(28, request_.loc ? 6 : 28, 28, 24);
  stack->setSpacing(10);
  card->addLayout(stack);
  auto centred = [stack](QWidget* widget) { stack->addWidget(widget, 0, Qt::AlignHCenter); };
  // Words that may not fit on one line (a long name, a language with longer words) take the
  // whole width and wrap, centred line by line.
  auto wrapped = [stack](QLabel* label) {
    wrapAcrossWidth(*label);
    label->setAlignment(Qt::AlignHCenter);
    stack->addWidget(label);
  };
  if (!request_.loc)
    centred(new SymbolLabel(Symbol::Phone, 40, &secondaryText, {}));  // decoration above the title
  wrapped(new TextLabel(QObject::tr("%1 wants to connect").arg(request_.name), systemFont(15, QFont::DemiBold)));
  source_ = new QLabel;
  source_->setFont(systemFont(12));
  source_->setTextFormat(Qt::RichText);
  wrapped(source_);
  code_ = new CodeLabel(spacedCode(request_.pin));
  code_->setAccessibleName(code_->text());
  centred(code_);
  wrapped(new TextLabel(QObject::tr("Enter this code on your iPhone within 2 minutes."), systemFont(13),
                        Tone::Secondary));
  countdown_ = new TextLabel({}, systemFont(12), Tone::Tertiary);
  centred(countdown_);
  cancel_ = new QPushButton(QObject::tr("Cancel"));
  cancel_->setFont(systemFont(13));
  cancel_->setMinimumSize(96, 30);
  cancel_->setFocusPolicy(Qt::NoFocus);  // the prompt never takes the keyboard from the user's work
  connect(cancel_, &QPushButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
  stack->addSpacing(4);
  centred(cancel_);

  setPlace(QStringLiteral("\u2026"));
  if (request_.loc)  // the first look-up reads the city list; let the window show first
    QTimer::singleShot(0, this, [this, places] { setPlace(placeName(places, *request_.loc)); });
  tick();
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &PairCard::tick);
  timer->start(1000);
  fitHeight();
}

void PairCard::setPlace(const QString& place) {
  place_ = place;
  const SourceLine line = sourceLine(request_.name, request_.ip, request_.loc, place);
  const QString secondary = secondaryText(palette()).name(QColor::HexArgb);
  source_->setText(QStringLiteral("<span style=\"color:%1\">%2<span style=\"font-family:'%3'\">%4</span>%5</span>")
                       .arg(secondary, escaped(line.before), monospacedFont(12).family(), escaped(line.ip),
                            escaped(line.after)));
  source_->setAccessibleName(line.text());
}

QString PairCard::sourceText() const { return source_->accessibleName(); }
QString PairCard::countdownText() const { return countdown_->text(); }
QString PairCard::codeText() const { return code_->text(); }

void PairCard::tick() { countdown_->setText(vistrelo::countdownText(secondsLeft(request_.openedAt, QDateTime::currentDateTime()))); }

void PairCard::fitHeight() {
  // Wrapped lines make the height depend on the width, which sizeHint() does not know; fonts
  // and margins are final only once the style has polished every child.
  ensurePolished();
  setFixedHeight(layout()->totalHeightForWidth(cardWidth));
}

bool PairCard::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) fitHeight();  // the place's name came, a line more
  if (event->type() == QEvent::PaletteChange) setPlace(place_);  // the desktop went light or dark
  return QWidget::event(event);
}

void PairCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(groupBorder(palette()));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace vistrelo
