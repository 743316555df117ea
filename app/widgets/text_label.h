#pragma once
// A label in one of the system's text tones, which follows the palette when the desktop switches
// between light and dark. Screen readers read its text.

#include <QLabel>

namespace vistrelo {

enum class Tone { Primary, Secondary, Tertiary };

class TextLabel : public QLabel {
 public:
  TextLabel(const QString& text, const QFont& font, Tone tone = Tone::Primary, QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyTone();

  Tone tone_;
  bool applying_ = false;
};

/// Lets a label's words take every line they need across all the width they are given. Its
/// size policy keeps telling layouts that its height depends on its width, which a policy set
/// after QLabel::setWordWrap() would forget.
void wrapAcrossWidth(QLabel& label);

}  // namespace vistrelo
