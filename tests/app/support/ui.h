#pragma once
// What the window tests share: programs run beside them, light and dark palettes, screenshots,
// and what a screen reader reads.

#include <optional>
#include <ostream>
#include <string>

#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

#include "tests/app/support/qt_wait.h"

namespace vistrelo::test {

/// Runs a program to its end, the event loop turning meanwhile; its standard output, or none
/// when it failed.
[[nodiscard]] std::optional<std::string> runCommand(const QStringList& command);

enum class Theme { Light, Dark };
/// Gives the whole app the desktop palette of that theme, as a platform theme would, in Qt's
/// own style so that screenshots do not depend on the machine's.
void useTheme(Theme theme);

/// The names screen readers get for the window's labels that show (or are about to).
QStringList labelTexts(QWidget& window);

/// The texts of the window's showing labels and buttons that their widget cannot show whole,
/// each with the size it needs and the size it has: none when every text fits.
QStringList clippedTexts(QWidget& window);

/// While it lives, every text the app translates comes out about 40% longer, as words are in
/// German: each run of letters grows by its own first letters ("Cancel" reads "CancelCan").
class LongerWords : public QTranslator {
 public:
  LongerWords();
  ~LongerWords() override;
  [[nodiscard]] QString translate(const char* context, const char* source, const char* disambiguation,
                                  int count) const override;
  [[nodiscard]] bool isEmpty() const override { return false; }
};

/// What a screen reader sees of this app over AT-SPI: "role<TAB>name" per showing accessible.
/// The app keeps answering the reader meanwhile.
QStringList accessibleTree();

/// Writes the window as the screen shows it to the screenshot folder, named
/// NAME-<scale>x-<theme>.png; the file's path.
QString writeScreenshot(QWidget& window, const QString& name, Theme theme);

}  // namespace vistrelo::test

/// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
