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

// A user-perceived character is judged by its first scalar, so a letter keeps its accents.
[[nodiscard]] bool keeps(UChar32 first) {
  return u_hasBinaryProperty(first, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE ||
         std::u32string_view(U" -_'.()").find(static_cast<char32_t>(first)) != std::u32string_view::npos;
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
      if (!keeps(text.char32At(start))) continue;
      character.clear();
      text.tempSubStringBetween(start, end).toUTF8String(character);
      if (name.size() + character.size() > maxNameBytes) break;
      name += character;
    }
  }
  name = trimmed(name);
  return name.empty() ? "iPhone" : name;
}

}  // namespace vistrelo
