#pragma once
// The app runs once per user and display. A second start, from the desktop entry say, hands over to the first,
// which opens its panel, and ends: so on a desktop without a tray the panel still has a way back.

#include <functional>

#include <QLocalServer>
#include <QObject>

namespace vistrelo {

class SingleInstance : public QObject {
 public:
  /// Whether an instance of this user's is running and took the request to open its panel.
  [[nodiscard]] static bool handOver();
  /// Listens for later starts and runs `open` for each.
  explicit SingleInstance(std::function<void()> open, QObject* parent = nullptr);

 private:
  QLocalServer server_;
};

}  // namespace vistrelo
