#include "server/pairing/clean_name.h"

#include <memory>
#include <string_view>

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vistrelo {
namespace {

constexpr std::size_t maxNameBytes = 60;

// A letter or digit is judged by its first scalar, so it keeps its accents; a combining mark
// first has no base to sit on. The seven marks count only bare: a space carrying accents would
// survive as a space that trimming cuts out from under them, leaving a lone accent.
[[nodiscard]] bool keeps(const icu::UnicodeString& character) {
  const UChar32 first = character.char32At(0);
  if (U_GET_GC_MASK(first) & U_GC_M_MASK) return false;
  if (u_hasBinaryProperty(first, UCHAR_ALPHABETIC) || u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
    return true;
  }
  return character.length() == 1 && std::u16string_view(u" -_'.()").find(character.charAt(0)) != std::u16string_view::npos;
}

[[nodiscard]] std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string cleanName(const nlohmann::json& value) {
  // Ill-formed UTF-8 becomes U+FFFD here, which no rule keeps.
  const auto text = icu::UnicodeString::fromUTF8(
      value.is_string() ? value.get_ref<const std::string&>() : std::string());
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  std::string name;
  if (U_SUCCESS(status)) {
    characters->setText(text);
    std::string character;
    for (int32_t start = characters->first(), end = characters->next();
         end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
      const auto whole = text.tempSubStringBetween(start, end);
      if (!keeps(whole)) continue;
      character.clear();
      whole.toUTF8String(character);
      if (name.size() + character.size() > maxNameBytes) break;
      name += character;
    }
  }
  name = trimmed(name);
  return name.empty() ? "iPhone" : name;
}

}  // namespace vistrelo
