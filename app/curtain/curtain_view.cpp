#include "app/curtain/curtain_view.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "app/curtain/tinted_icon.h"

namespace vistrelo {
namespace {

// Sizes in device-independent pixels, which the design calls points.
constexpr int symbolSize = 40;
constexpr int titleSize = 20;
constexpr int textSize = 13;
constexpr int spacing = 10;
const QColor dimWhite(255, 255, 255, 89);  // white at 35 %

QLabel* textLabel(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  label->setFont(font);
  label->setAlignment(Qt::AlignHCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, dimWhite);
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
                               symbolSize, dimWhite, devicePixelRatioF()));
  symbol->setAlignment(Qt::AlignHCenter);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(spacing);
  layout->addStretch();
  layout->addWidget(symbol);
  layout->addWidget(textLabel(QStringLiteral("Remote session active"), titleSize, QFont::DemiBold, this));
  layout->addWidget(textLabel(QStringLiteral("Click the Vistrelo icon in the system tray to show the screen."),
                              textSize, QFont::Normal, this));
  layout->addStretch();
}

void CurtainView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

}  // namespace vistrelo
