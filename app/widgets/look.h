#pragma once
// The system colours and type sizes the app's views are drawn with, taken from the desktop's
// palette so that light and dark themes both read well. Sizes are logical pixels.

#include <QColor>
#include <QFont>
#include <QPalette>

namespace vistrelo {

[[nodiscard]] bool isDark(const QPalette& palette);

/// Text colours of falling emphasis: the palette's own text, then lighter shades of it.
[[nodiscard]] QColor secondaryText(const QPalette& palette);
[[nodiscard]] QColor tertiaryText(const QPalette& palette);
/// Hairlines between rows, and the border of a group at 8 % of the text colour.
[[nodiscard]] QColor dividerColour(const QPalette& palette);
[[nodiscard]] QColor groupBorder(const QPalette& palette);

enum class Tint { Red, Orange, Green, Grey, Accent };
/// Signal colours, a shade brighter on dark backgrounds as the desktop's own do.
[[nodiscard]] QColor tint(Tint which, const QPalette& palette);

/// The system font at a pixel size and weight.
[[nodiscard]] QFont systemFont(int pixels, QFont::Weight weight = QFont::Normal);
/// Monospaced font at a pixel size, for addresses and numbers that must line up.
[[nodiscard]] QFont monospacedFont(int pixels);
/// A rounded face for large digits, where the desktop has one.
[[nodiscard]] QFont roundedFont(int pixels, QFont::Weight weight);

/// Sets a label-like widget's text colour through its palette.
void setTextColour(QWidget& widget, const QColor& colour);

}  // namespace vistrelo
