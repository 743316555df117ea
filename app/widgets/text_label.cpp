#include "app/widgets/text_label.h"

#include <QEvent>

#include "app/widgets/look.h"

namespace vistrelo {

TextLabel::TextLabel(const QString& text, const QFont& font, Tone tone, QWidget* parent)
    : QLabel(text, parent), tone_(tone) {
  setFont(font);
  setTextFormat(Qt::PlainText);
  applyTone();
}

void wrapAcrossWidth(QLabel& label) {
  label.setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  label.setWordWrap(true);
}

void TextLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  const bool inherited = event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange;
  if (inherited && !applying_) applyTone();
}

void TextLabel::applyTone() {
  // The label's own palette holds the inherited colours plus the tone; start from the parent's
  // so that a theme change reaches it.
  applying_ = true;
  QPalette inherited = parentWidget() ? parentWidget()->palette() : QPalette();
  const QColor primary = inherited.color(QPalette::WindowText);
  switch (tone_) {
    case Tone::Primary: setTextColour(*this, primary); break;
    case Tone::Secondary: setTextColour(*this, secondaryText(inherited)); break;
    case Tone::Tertiary: setTextColour(*this, tertiaryText(inherited)); break;
  }
  applying_ = false;
}

}  // namespace vistrelo
