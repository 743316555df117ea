#pragma once
// What the window tests share: waiting on the event loop, light and dark palettes, screenshots.

#include <chrono>
#include <functional>

#include <QPalette>
#include <QString>
#include <QWidget>

namespace vistrelo::test {

/// Runs the event loop until `done` holds; false after the timeout.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20));

enum class Theme { Light, Dark };
/// Gives the whole app the desktop palette of that theme, as a platform theme would.
void useTheme(Theme theme);

/// The names screen readers get for the window's labels that show (or are about to).
QStringList labelTexts(QWidget& window);

/// What a screen reader sees of this app over AT-SPI: "role<TAB>name" per showing accessible.
/// The app keeps answering the reader meanwhile.
QStringList accessibleTree();

/// Writes the window as the screen shows it to the screenshot folder, named
/// NAME-<scale>x-<theme>.png; the file's path.
QString writeScreenshot(QWidget& window, const QString& name, Theme theme);

}  // namespace vistrelo::test
