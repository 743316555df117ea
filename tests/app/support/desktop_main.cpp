// The main of the app tests that need a desktop: a private X server with a window manager and a
// tray (tint2 with VISTRELO_TEST_TRAY=tint2, none with VISTRELO_TEST_NO_TRAY), an accessibility
// bus, then the Qt application on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "tests/app/support/desktop.h"

namespace {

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

QRect vistrelo::test::topLevelHolding(const std::string& display, unsigned long window) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return {};
  const Window root = DefaultRootWindow(x);
  Window at = window, parent = 0, ignored = 0;
  for (;;) {
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, at, &ignored, &parent, &children, &count)) parent = 0;
    if (children) XFree(children);
    if (parent == 0 || parent == root) break;
    at = parent;
  }
  XWindowAttributes attributes{};
  QRect holding;
  if (parent == root && XGetWindowAttributes(x, at, &attributes))
    holding = QRect(attributes.x, attributes.y, attributes.width, attributes.height);
  XCloseDisplay(x);
  return holding;
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--below") == 0) return showBelow(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  qunsetenv("XDG_DATA_HOME");  // the server's data goes under the HOME each test sets
  const bool listing = ::testing::GTEST_FLAG(list_tests);
  std::optional<vistrelo::test::Desktop> desktop;
  if (!listing) {
    // Window tests ask for a larger screen (VISTRELO_TEST_SCREEN) so that 2x scale leaves room.
    desktop.emplace(std::vector<std::string>{},
                    qEnvironmentVariable("VISTRELO_TEST_SCREEN", QStringLiteral("1280x800x24")).toStdString());
    if (desktop->display().empty()) return 1;
    qputenv("DISPLAY", QByteArray::fromStdString(desktop->display()));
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
  auto app = std::make_unique<QApplication>(argc, argv);
  if (desktop && !desktop->furnish(vistrelo::test::trayProgram())) return 1;
  const int failed = RUN_ALL_TESTS();
  app.reset();  // while its X server still runs, so it can say goodbye properly
  desktop.reset();
  sessionBus.kill();
  sessionBus.waitForFinished();
  return failed;
}
