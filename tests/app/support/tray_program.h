#pragma once
// Which program holds the test desktop's tray, and where a docked icon ended up; without X11's
// headers, whose macros (Below, None, Status) clash with the names of tests.

#include <QRect>
#include <QString>
#include <QtGlobal>

#include <string>

namespace vistrelo::test {

/// The programs that can hold the tray: none, as GNOME Shell without an AppIndicator extension.
enum class TrayProgram { none, trayer, tint2 };

/// The tray VISTRELO_TEST_TRAY names ("tint2"); trayer unless it names one, none with
/// VISTRELO_TEST_NO_TRAY.
inline TrayProgram trayProgram() {
  if (qEnvironmentVariableIsSet("VISTRELO_TEST_NO_TRAY")) return TrayProgram::none;
  return qEnvironmentVariable("VISTRELO_TEST_TRAY") == QStringLiteral("tint2") ? TrayProgram::tint2 : TrayProgram::trayer;
}

/// Where the window lies, in screen pixels, that holds it among the root window's children: for
/// an icon docked in a tray, the tray's panel (its window manager's frame, should it have one).
/// Defined with the desktop tests' main.
[[nodiscard]] QRect topLevelHolding(const std::string& display, unsigned long window);

}  // namespace vistrelo::test
