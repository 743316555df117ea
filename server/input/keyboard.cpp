#include "server/input/keyboard.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

#include "server/input/key_table.h"

namespace vistrelo {

void pressKey(Events& events, std::uint16_t code, KeyFlags flags) {
  if (code >= key::left && code <= key::up) flags |= flag::numericPad | flag::function;
  events.key(code, true, flags);
  events.key(code, false, flags);
}

void typeText(Events& events, std::string_view utf8, std::size_t limit) {
  auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters{icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)};
  if (U_FAILURE(status)) return;
  characters->setText(text);
  std::size_t typed = 0;
  for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE && typed < limit;
       start = end, end = characters->next(), ++typed) {
    std::u16string_view units(reinterpret_cast<const char16_t*>(text.getBuffer()) + start, end - start);
    if (units == u"\n" || units == u"\r\n") {
      events.key(key::enter, true, 0);
      events.key(key::enter, false, 0);
    } else {
      events.text(units);
    }
  }
}

}  // namespace vistrelo
