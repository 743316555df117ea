#pragma once
// A desktop for one test: a private X server on a solid blue background with a real window
// manager (openbox) and a system tray at its top right: trayer, or a tint2 panel of the tray
// alone, each 120 by 28 pixels.

#include <QProcess>
#include <QStringList>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/support/tray_program.h"
#include "tests/support/temp_folder.h"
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

  /// The background, the window manager and the tray; whether they came up.
  bool furnish(TrayProgram tray = TrayProgram::trayer) {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display_));
    QProcess background;
    background.setProcessEnvironment(environment);
    background.start("xsetroot", {"-solid", "#2060c0"});
    background.waitForFinished();
    start(windowManager_, environment, {"openbox"});
    if (!owned("WM_S0")) return false;
    if (tray == TrayProgram::none) return true;
    start(tray_, environment, tray == TrayProgram::tint2 ? tint2() : trayer());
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

  static QStringList trayer() {
    return {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
            "--height", "28", "--SetPartialStrut", "true"};
  }

  // tint2 reads its panel from a file: this one holds the tray alone on a grey panel, which no
  // picture of the desktop or of the curtain could be taken for.
  QStringList tint2() {
    const auto file = folder_.path() / "tint2rc";
    std::ofstream(file) << "rounded = 0\nborder_width = 0\nbackground_color = #606060 100\nborder_color = #000000 0\n"
                           "panel_items = S\npanel_position = top right horizontal\npanel_size = 120 28\n"
                           "panel_margin = 0 0\npanel_padding = 2 2 2\npanel_background_id = 1\npanel_layer = top\n"
                           "panel_dock = 0\nwm_menu = 0\nstrut_policy = follow_size\n"
                           "systray_padding = 2 2 2\nsystray_background_id = 0\nsystray_icon_size = 22\n";
    return {"tint2", "-c", QString::fromStdString(file.string())};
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
  TempFolder folder_;  // the tray's settings
  QProcess windowManager_, tray_;
};

}  // namespace vistrelo::test
