#pragma once
// The app's own symbols, drawn from SVG in any colour at the screen's pixel density.

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace vistrelo {

enum class Symbol { App, Warning, Check, Phone, Plus, Curtain, More, Screen, Input, Pin };

/// The symbol at a logical size; symbols that carry their own colours ignore `colour`.
[[nodiscard]] QPixmap symbolPixmap(Symbol symbol, int logicalSize, const QColor& colour, qreal pixelRatio);
/// The symbol as an icon of every size, for the tray and for buttons.
[[nodiscard]] QIcon symbolIcon(Symbol symbol, const QColor& colour = Qt::black);

/// A label showing one symbol, redrawn when the palette changes. Named for screen readers when it
/// carries meaning ("Granted"); decoration beside a text that says the same gets no name.
class SymbolLabel : public QLabel {
 public:
  /// `colourFor` picks the colour from the label's current palette.
  SymbolLabel(Symbol symbol, int logicalSize, QColor (*colourFor)(const QPalette&), const QString& accessibleName,
              QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void redraw();

  Symbol symbol_;
  int size_;
  QColor (*colourFor_)(const QPalette&);
};

}  // namespace vistrelo
