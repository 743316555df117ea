#pragma once
// A desktop for one test: a private X server on a solid blue background with a real window
// manager (openbox) and a system tray (trayer) at its top right.

#include <QProcess>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/xvfb.h"

#include <X11/Xlib.h>

namespace vistrelo::test {

class Desktop {
 public:
  /// Starts the X server with one screen of that geometry; `furnish` then starts the rest, once
  /// Qt may start programs.
  explicit Desktop(std::vector<std::string> extra = {}, const std::string& screen = "1280x800x24")
      : display_(startHighDisplay(x_, screen, std::move(extra))) {}
  ~Desktop() {
    for (auto* tool : {&tray_, &windowManager_}) {
      tool->kill();
      tool->waitForFinished();
    }
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  /// ":N", or empty when the X server did not start.
  [[nodiscard]] const std::string& display() const { return display_; }

  /// The background, the window manager and, unless told otherwise, the tray; whether they came up.
  bool furnish(bool withTray = true) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display_));
    QProcess background;
    background.setProcessEnvironment(environment);
    background.start("xsetroot", {"-solid", "#2060c0"});
    background.waitForFinished();
    start(windowManager_, environment, {"openbox"});
    if (!owned("WM_S0")) return false;
    if (!withTray) return true;  // as GNOME Shell is without an AppIndicator extension
    start(tray_, environment, {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                               "--height", "28", "--SetPartialStrut", "true"});
    return owned("_NET_SYSTEM_TRAY_S0");
  }

 private:
  // Ends with this test program, even when the test program dies.
  static void start(QProcess& tool, const QProcessEnvironment& environment, const QStringList& command) {
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.start("setpriv", QStringList{"--pdeathsig", "KILL", "--"} + command);
  }

  // Whether the X server's selection (a window manager's, a tray's) gets an owner in time.
  [[nodiscard]] bool owned(const char* selection) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    const Atom atom = XInternAtom(x, selection, False);
    bool found = false;
    for (int tries = 0; tries < 500 && !found; ++tries) {
      found = XGetSelectionOwner(x, atom) != 0;
      if (!found) usleep(20'000);
    }
    XCloseDisplay(x);
    return found;
  }

  std::optional<Xvfb> x_;
  std::string display_;
  QProcess windowManager_, tray_;
};

}  // namespace vistrelo::test
