#pragma once
// The pairing prompt on screen: shown for every code the server draws, gone when the session
// ends, on Cancel, on a newer code, or two minutes after it appeared.

#include <chrono>
#include <functional>

#include <QObject>
#include <QPointer>

#include "app/prompt/gazetteer.h"
#include "app/prompt/pair_card.h"

namespace vistrelo {

class Host;
class TileLoader;
class WindowStacking;

/// Runs a function once, later, on the UI thread; without one the prompt uses a Qt timer.
using RunLater = std::function<void(std::chrono::milliseconds delay, std::function<void()> run)>;

class PairPrompt : public QObject {
  Q_OBJECT
 public:
  /// Listens to the host's pairing lines.
  PairPrompt(Host& host, WindowStacking& stacking, TileLoader& tiles, std::span<const Place> places,
             RunLater later = {}, QObject* parent = nullptr);

  /// Replaces any prompt on screen with one for this request.
  void show(const PairRequest& request);
  /// Asks the server to end the pairing session and closes the prompt without waiting for it.
  void cancel();
  void close();
  /// The prompt on screen, or null.
  [[nodiscard]] PairCard* card() const { return card_; }
  /// The computer its map's tiles come from, when maps are on, by its host name.
  [[nodiscard]] QString tileHost() const;

 signals:
  void shown(vistrelo::PairCard* card);

 private:
  Host& host_;
  WindowStacking& stacking_;
  TileLoader& tiles_;
  std::span<const Place> places_;
  RunLater later_;
  QPointer<PairCard> card_;
};

}  // namespace vistrelo
