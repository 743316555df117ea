#pragma once
// What the pairing prompt shows: the map when the phone shared where it is, who wants to
// connect and from where, the code in large digits, the time left and Cancel.

#include <functional>
#include <optional>

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/devices/pair_request.h"
#include "app/prompt/gazetteer.h"

namespace vistrelo {

class MapView;
class TextLabel;
class TileLoader;

class PairCard : public QWidget {
 public:
  /// `cancel` runs on the Cancel button. The map asks `tiles` only when the request allows it,
  /// else it is the plain drawing.
  PairCard(PairRequest request, std::function<void()> cancel, TileLoader& tiles, std::span<const Place> places,
           QWidget* parent = nullptr);

  [[nodiscard]] QString sourceText() const;
  [[nodiscard]] QString countdownText() const;
  [[nodiscard]] QString codeText() const;
  [[nodiscard]] MapView* map() const { return map_; }
  [[nodiscard]] QPushButton* cancelButton() const { return cancel_; }
  /// Redraws the countdown; a timer calls it every second.
  void tick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void setPlace(const QString& place);
  /// The height its lines take at its fixed width.
  void fitHeight();

  PairRequest request_;
  QString place_;  // drawn again in the colours of a new palette
  MapView* map_ = nullptr;
  QLabel* source_;
  QLabel* code_;
  TextLabel* countdown_;
  QPushButton* cancel_;
};

}  // namespace vistrelo
