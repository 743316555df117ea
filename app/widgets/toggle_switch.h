#pragma once
// A small on/off switch: a checkable button, so Space toggles it and screen readers read it as
// a check box with its name.

#include <QAbstractButton>

namespace vistrelo {

class ToggleSwitch : public QAbstractButton {
 public:
  explicit ToggleSwitch(const QString& accessibleName, QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
 private:
  bool keyboardFocus_ = false;  // the focus ring shows only for focus the keyboard brought
};

}  // namespace vistrelo
