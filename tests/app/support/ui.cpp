#include "tests/app/support/ui.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>

namespace vistrelo::test {

std::optional<std::string> runCommand(const QStringList& command) {
  QProcess program;
  program.start(command.first(), command.mid(1));
  if (!waitUntil([&] { return program.state() == QProcess::NotRunning; }, std::chrono::seconds(30))) program.kill();
  if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) return std::nullopt;
  return program.readAllStandardOutput().toStdString();
}

QStringList labelTexts(QWidget& window) {
  QCoreApplication::processEvents();  // rows added to a shown window show on the next turn
  QStringList all;
  for (QLabel* label : window.findChildren<QLabel*>())
    if (label->isVisibleTo(&window)) all << QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
  return all;
}

namespace {

/// What a text widget needs at the width it has: a wrapping label its widest word across and
/// every line it breaks into, anything else the size it asks its layout for.
QSize neededSize(const QWidget& widget) {
  if (const auto* label = qobject_cast<const QLabel*>(&widget); label && label->wordWrap())
    return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
  return widget.sizeHint();
}

QString size(const QSize& size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

}  // namespace

QStringList clippedTexts(QWidget& window) {
  QCoreApplication::processEvents();  // rows added to a shown window show on the next turn
  QStringList clipped;
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const QString text = label ? label->text() : button ? button->text() : QString();
    if (text.isEmpty() || !widget->isVisibleTo(&window)) continue;
    const QSize needed = neededSize(*widget);
    if (needed.width() > widget->width() || needed.height() > widget->height())
      clipped << QStringLiteral("%1: needs %2, has %3").arg(text, size(needed), size(widget->size()));
  }
  return clipped;
}

LongerWords::LongerWords() { QCoreApplication::installTranslator(this); }
LongerWords::~LongerWords() { QCoreApplication::removeTranslator(this); }

QString LongerWords::translate(const char*, const char* source, const char*, int) const {
  const QString text = QString::fromUtf8(source);
  QString longer;
  for (qsizetype start = 0; start < text.size();) {
    qsizetype end = start;
    while (end < text.size() && text[end].isLetter()) ++end;
    if (end == start) {
      longer += text[start++];  // spaces, digits, punctuation and "%1" stay as they are
      continue;
    }
    const QString word = text.mid(start, end - start);
    longer += word + word.left((2 * word.size() + 4) / 5);  // two fifths more, rounded up
    start = end;
  }
  return longer;
}

QStringList accessibleTree() {
  // Qt registers with the accessibility bus in its own time, so ask until the app is there.
  std::optional<std::string> tree;
  waitUntil([&] {
    tree = runCommand({QStringLiteral("/usr/bin/python3"), QStringLiteral(VISTRELO_SOURCE_DIR "/tests/app/support/atspi_tree.py"),
                       QCoreApplication::applicationName()});
    return tree.has_value();
  });
  QStringList lines;
  for (const QString& line : QString::fromStdString(tree.value_or("")).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    lines << line.trimmed();  // "role|name", without the depth
  return lines;
}

namespace {

QPalette darkPalette() {
  QPalette dark;
  const QColor window(0x2b, 0x2b, 0x2d), base(0x1e, 0x1e, 0x20), text(0xf2, 0xf2, 0xf4), button(0x3a, 0x3a, 0x3d);
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, window);
    dark.setColor(group, QPalette::WindowText, text);
    dark.setColor(group, QPalette::Base, base);
    dark.setColor(group, QPalette::AlternateBase, window);
    dark.setColor(group, QPalette::Text, text);
    dark.setColor(group, QPalette::Button, button);
    dark.setColor(group, QPalette::ButtonText, text);
    dark.setColor(group, QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    dark.setColor(group, QPalette::HighlightedText, Qt::white);
    dark.setColor(group, QPalette::ToolTipBase, base);
    dark.setColor(group, QPalette::ToolTipText, text);
    dark.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4d));
    dark.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x43));
    dark.setColor(group, QPalette::Mid, QColor(0x30, 0x30, 0x33));
    dark.setColor(group, QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    dark.setColor(group, QPalette::Shadow, Qt::black);
    dark.setColor(group, QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
  }
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x74));
  dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x74));
  dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x74));
  return dark;
}

}  // namespace

void useTheme(Theme theme) {
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QPalette light = QApplication::style()->standardPalette();
  light.setColor(QPalette::Highlight, QColor(0x00, 0x7a, 0xff));
  QApplication::setPalette(theme == Theme::Dark ? darkPalette() : light);
  QCoreApplication::processEvents();
}

QString writeScreenshot(QWidget& window, const QString& name, Theme theme) {
  QDir folder(QStringLiteral(VISTRELO_SCREENSHOTS));
  folder.mkpath(QStringLiteral("."));
  const QString scale = QString::number(window.devicePixelRatioF());
  const QString path = folder.filePath(QStringLiteral("%1-%2x-%3.png")
                                           .arg(name, scale, theme == Theme::Dark ? QStringLiteral("dark") : QStringLiteral("light")));
  window.grab().save(path);
  return path;
}

}  // namespace vistrelo::test
