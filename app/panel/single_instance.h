#pragma once
// The app runs once per user and display. A second start, from the desktop entry say, hands over to the first,
// which opens its panel, and ends: so on a desktop without a tray the panel still has a way back.
// A lock file decides which start is the first before either starts a server; a local socket
// beside it carries the request. Both live where only their user can reach them, and a request
// counts only from a process of the same user.

#include <functional>

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace vistrelo {

struct InstanceFiles {
  QString lock;
  QString socket;
};

/// In $XDG_RUNTIME_DIR, the session's folder that only its user can enter; when that is unset
/// (a session without a login manager, su), in the user's cache folder instead,
/// $XDG_CACHE_HOME/vistrelo or ~/.cache/vistrelo, which is private as well. One pair per display.
[[nodiscard]] InstanceFiles instanceFiles();

class SingleInstance : public QObject {
 public:
  enum class Start {
    First,       // this start is the one that runs
    HandedOver,  // the running app took the request to open its panel
    Unanswered,  // one runs, or is starting, but took no request in time
  };

  explicit SingleInstance(InstanceFiles files, QObject* parent = nullptr);
  ~SingleInstance() override;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  /// Takes the lock and listens for later starts; or, when a start of this user's holds the
  /// lock, asks it to open its panel. A lock file or socket of another user is never trusted:
  /// this start then runs, so nobody else can keep the app from starting.
  [[nodiscard]] Start claim();
  /// Why later starts cannot reach this one (listening failed), or empty.
  [[nodiscard]] QString listenError() const { return listenError_; }
  /// What each later start's request runs; requests are read once the event loop runs.
  void onOpen(std::function<void()> open) { open_ = std::move(open); }

 private:
  [[nodiscard]] bool handOver() const;
  void listen();

  InstanceFiles files_;
  int lock_ = -1;
  QLocalServer server_;
  QString listenError_;
  std::function<void()> open_;
};

}  // namespace vistrelo
