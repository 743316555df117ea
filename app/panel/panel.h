#pragma once
// The tray panel: the server's state, the paired phones and pairing, the permissions, the
// options, and Restart and Quit. It reads everything from the host and redraws on its changes.

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "app/widgets/look.h"

namespace vistrelo {

class DeviceRow;
class Group;
class Host;
class LinkButton;
class PairPrompt;
class Row;
class TextLabel;
class ToggleSwitch;

class Panel : public QWidget {
 public:
  Panel(Host& host, PairPrompt& prompt, QWidget* parent = nullptr);

  /// Opens as a popup beside the tray icon (`icon` empty: at the pointer).
  void popUp(const QRect& icon);
  /// Opens as an ordinary window, for desktops without a tray.
  void showAsWindow();

  /// Whether it is open beside the tray (as against as an ordinary window).
  [[nodiscard]] bool poppedUp() const { return poppedUp_ && isVisible(); }
  [[nodiscard]] QString statusText() const;
  [[nodiscard]] Tint dot() const { return dot_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* header();
  QWidget* bottomBar();
  void buildOptions();
  void refreshHeader();
  void refreshDevices();
  void refreshCaptions();
  void refreshPairingRow();
  void refreshPermissions();
  void refreshRemoteAccess();
  void refreshCurtain();
  void orderTabs();
  void fitHeight();
  /// Beside the tray icon or the pointer it opened at, whole on the screen.
  void place();

  Host& host_;
  PairPrompt& prompt_;
  QLabel* dotLabel_ = nullptr;
  TextLabel* status_ = nullptr;
  LinkButton* retry_ = nullptr;  // while the server waits long for its next start
  Tint dot_ = Tint::Grey;
  Group* devices_ = nullptr;
  QList<DeviceRow*> deviceRows_;
  QLabel* waiting_ = nullptr;
  Group* permissions_ = nullptr;
  Group* options_ = nullptr;
  Row* remoteAccess_ = nullptr;
  Row* atLoginRow_ = nullptr;
  Row* curtainRow_ = nullptr;
  Row* noCurtainRow_ = nullptr;  // in its place, where the server's desktop has no curtain
  QList<QWidget*> focusable_;  // in reading order
  bool poppedUp_ = false;
  QElapsedTimer shownAt_;
  QRect anchor_;
  QPoint pointer_;
  QTimer tick_;     // the countdown, each second while the window is open
  QTimer minute_;   // the "Paired … ago" captions
};

}  // namespace vistrelo
