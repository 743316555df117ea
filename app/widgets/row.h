#pragma once
// One line of a group: something on the leading side, something on the trailing side, and a
// hairline below unless it is the group's last line.

#include <QWidget>

namespace vistrelo {

class Row : public QWidget {
  Q_OBJECT
 public:
  /// Either side may be null; the row takes ownership of both.
  Row(QWidget* lead, QWidget* trail, bool last = false, QWidget* parent = nullptr);
  void setLast(bool last);
  /// Replaces the trailing side (deleting the old one).
  void setTrail(QWidget* trail);
  [[nodiscard]] bool last() const { return last_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool last_;
  QWidget* trail_ = nullptr;
};

/// A horizontal run of widgets with the given spacing, for a row's lead or trail.
[[nodiscard]] QWidget* hstack(std::initializer_list<QWidget*> items, int spacing = 8);
/// A vertical run of widgets aligned to the leading edge.
[[nodiscard]] QWidget* vstack(std::initializer_list<QWidget*> items, int spacing, int verticalPadding = 0);

}  // namespace vistrelo
