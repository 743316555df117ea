#pragma once
// A symbol drawn in one colour, like the platform's template symbols.

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vistrelo {

/// The desktop theme's icon of that freedesktop name, else our own SVG, as a square of `size`
/// device-independent pixels filled with `colour` wherever the icon is opaque.
[[nodiscard]] QPixmap tintedIcon(const QString& themeName, const QString& fallback, int size,
                                 const QColor& colour, qreal pixelRatio);

}  // namespace vistrelo
