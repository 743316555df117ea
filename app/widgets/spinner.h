#pragma once
// A small turning arc that says "waiting", drawn only while it is visible. Decoration beside the
// words that say what is awaited, so screen readers are not given it.

#include <QTimer>
#include <QWidget>

namespace vistrelo {

class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override { return {14, 14}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace vistrelo
