#include "app/curtain/curtain_view.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/curtain/tinted_icon.h"

namespace vistrelo {
namespace {

// Sizes in device-independent pixels, which the design calls points.
constexpr int kSymbolSize = 40;
constexpr int kTitleSize = 20;
constexpr int kTextSize = 13;
constexpr int kSpacing = 10;
const QColor kDimWhite(255, 255, 255, 89);  // white at 35 %

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, kDimWhite);
  label->setPalette(palette);
  return label;
}

}  // namespace

CurtainView::CurtainView(const QRect& frame)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Vistrelo privacy curtain"));
  setGeometry(frame);

  auto* symbol = new QLabel(this);
  symbol->setPixmap(tintedIcon(QStringLiteral("system-lock-screen"), QStringLiteral(":/icons/lock.svg"),
                               kSymbolSize, kDimWhite, devicePixelRatioF()));
  symbol->setAlignment(Qt::AlignHCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(kSpacing);
  layout->addStretch();
  layout->addWidget(symbol);
  layout->addWidget(textLabel(QStringLiteral("Remote session active"), kTitleSize, QFont::DemiBold, this));
  layout->addWidget(textLabel(QStringLiteral("Click the Vistrelo icon in the system tray to show the screen."),
                              kTextSize, QFont::Normal, this));
  layout->addStretch();
}

void CurtainView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

}  // namespace vistrelo
