#include "app/widgets/look.h"

#include <QFontDatabase>
#include <QWidget>

namespace vistrelo {

bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

namespace {
QColor textAt(const QPalette& palette, double alpha) {
  QColor colour = palette.color(QPalette::WindowText);
  colour.setAlphaF(alpha);
  return colour;
}
}  // namespace

QColor secondaryText(const QPalette& palette) { return textAt(palette, isDark(palette) ? 0.55 : 0.6); }
QColor tertiaryText(const QPalette& palette) { return textAt(palette, isDark(palette) ? 0.3 : 0.35); }
QColor dividerColour(const QPalette& palette) { return textAt(palette, 0.1); }
QColor groupBorder(const QPalette& palette) { return textAt(palette, 0.08); }

QColor tint(Tint which, const QPalette& palette) {
  const bool dark = isDark(palette);
  switch (which) {
    case Tint::Red: return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xff, 0x3b, 0x30);
    case Tint::Orange: return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xff, 0x95, 0x00);
    case Tint::Green: return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x28, 0xc7, 0x40);
    case Tint::Grey: return dark ? QColor(0x98, 0x98, 0x9d) : QColor(0x8e, 0x8e, 0x93);
    case Tint::Accent: return palette.color(QPalette::Highlight);
  }
  return {};
}

QFont systemFont(int pixels, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPixelSize(pixels);
  font.setWeight(weight);
  return font;
}

QFont monospacedFont(int pixels) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(pixels);
  return font;
}

QFont roundedFont(int pixels, QFont::Weight weight) {
  QFont font = systemFont(pixels, weight);
  // Quicksand comes from fonts-quicksand; without it the system font stands in.
  if (QFontDatabase::hasFamily(QStringLiteral("Quicksand"))) font.setFamily(QStringLiteral("Quicksand"));
  return font;
}

void setTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  palette.setColor(QPalette::ButtonText, colour);
  widget.setPalette(palette);
}

}  // namespace vistrelo
