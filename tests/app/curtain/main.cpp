// The main of the curtain tests: a private X server with a real window manager (openbox) and a
// system tray (trayer) on a solid blue desktop, then the Qt application on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include <cstdio>

#include <cstring>
#include <optional>

#include "tests/support/xvfb.h"

#include <X11/Xlib.h>

namespace {

// Whether the X server's selection (a window manager's, a tray's) gets an owner in time.
bool owned(const std::string& display, const char* selection) {
  Display* x = XOpenDisplay(display.c_str());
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

// A desktop program that ends with this test program, even when the test program dies.
void startTool(QProcess& tool, const QStringList& command) {
  tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  tool.setStandardOutputFile(QProcess::nullDevice());
  tool.start(QStringLiteral("setpriv"), QStringList{"--pdeathsig", "KILL", "--"} + command);
}

// With --below this program is instead another desktop program: a red window that stands for
// whatever the curtain covers, with its own X11 class, printing "shown" once it is drawn and
// "pressed" for every mouse press it gets.
class CoveredWindow : public QWidget {
 public:
  CoveredWindow() {
    setGeometry(100, 200, 300, 200);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xe0, 0x40, 0x40));
    setPalette(palette);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    if (!shown_) std::puts("shown");
    std::fflush(stdout);
    shown_ = true;
  }
  void mousePressEvent(QMouseEvent*) override {
    std::puts("pressed");
    std::fflush(stdout);
  }

 private:
  bool shown_ = false;
};

int showBelow(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("below"));
  QApplication app(argc, argv);
  CoveredWindow window;
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--below") == 0) return showBelow(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  qunsetenv("XDG_DATA_HOME");  // the server's data goes under the HOME each test sets
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  std::optional<vistrelo::test::Xvfb> x;
  std::string display;
  if (!listing) {
    display = vistrelo::test::startHighDisplay(x, "1280x800x24");
    if (display.empty()) return 1;
    qputenv("DISPLAY", QByteArray::fromStdString(display));
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // A session bus of its own, through which Qt finds the accessibility bus that the tests read.
  QProcess sessionBus;
  if (!listing) {
    sessionBus.start(QStringLiteral("setpriv"), {"--pdeathsig", "KILL", "--", "dbus-daemon", "--session", "--nofork", "--print-address"});
    if (!sessionBus.waitForReadyRead(10000)) return 1;
    qputenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.readLine().trimmed());
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  }
  QApplication::setApplicationName(QStringLiteral("Vistrelo"));
  QApplication app(argc, argv);
  QProcess windowManager, tray;
  if (!listing) {
    QProcess::execute(QStringLiteral("xsetroot"), {"-solid", "#2060c0"});
    startTool(windowManager, {"openbox"});
    if (!owned(display, "WM_S0")) return 1;
    startTool(tray, {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                     "--height", "28"});
    if (!owned(display, "_NET_SYSTEM_TRAY_S0")) return 1;
  }
  const int failed = RUN_ALL_TESTS();
  for (auto* tool : {&tray, &windowManager, &sessionBus}) {
    tool->kill();
    tool->waitForFinished();
  }
  return failed;
}
