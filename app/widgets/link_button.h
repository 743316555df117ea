#pragma once
// A button that looks like a link: its text alone, in a colour taken from the palette, underlined
// under the pointer or with the keyboard focus.

#include <QAbstractButton>

namespace vistrelo {

class LinkButton : public QAbstractButton {
 public:
  LinkButton(const QString& text, int pixels, QColor (*colourFor)(const QPalette&), QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool keyboardFocus_ = false;  // the focus ring shows only for focus the keyboard brought
  QColor (*colourFor_)(const QPalette&);
  bool hovered_ = false;
};

/// The accent colour, for links that act.
[[nodiscard]] QColor accentColour(const QPalette& palette);

}  // namespace vistrelo
