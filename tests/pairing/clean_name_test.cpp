#include "server/pairing/clean_name.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vistrelo {
namespace {

using namespace std::string_literals;

std::string repeated(std::size_t count, const std::string& piece) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

struct Case {
  const char* what;
  nlohmann::json value;
  std::string expected;
};

TEST(CleanName, KeepsOnlyLettersDigitsAndTheSevenMarks) {
  const Case cases[] = {
      {"missing", nlohmann::json(), "iPhone"},
      {"a number", 5, "iPhone"},
      {"an object", {{"n", "x"}}, "iPhone"},
      {"only dropped characters", "\u202E\x1B", "iPhone"},
      {"only spaces", "   ", "iPhone"},
      {"NUL inside", "a\0b"s, "ab"},
      {"escape sequence and override", "Jo\x1B[31m\0\u202Ehn's (X)"s, "Jo31mhn's (X)"},
      {"every kept mark", "A-b_c'd.e (f)", "A-b_c'd.e (f)"},
      {"slashes, quotes and emoji", "A/B\\C\"D\u201CE\U0001F600", "ABCDE"},
      {"letters and numbers beyond ASCII", "Pixel \u0663 \u00BD \u00E9t\u00E9", "Pixel \u0663 \u00BD \u00E9t\u00E9"},
      {"a letter keeps its combining accent", "e\u0301!", "e\u0301"},
      {"a cluster led by a dropped scalar goes whole", "!\u0345x", "x"},
      {"trimmed both ends", "  Ann's phone  ", "Ann's phone"},
      {"ill-formed UTF-8", "\xFF\xC3" "ab\xE2\x82", "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanName(c.value), c.expected) << c.what;
}

TEST(CleanName, NeverLeavesAnAccentWithoutItsLetterAndCleansACleanNameToItself) {
  const Case cases[] = {
      {"a space carrying an accent, alone", " \u0301", "iPhone"},
      {"a space carrying an accent at either end", " \u0301Ann \u0301", "Ann"},
      {"a space carrying a stack of accents inside", "Ann \u0301\u0302\u0303Lee", "AnnLee"},
      {"a kept mark carrying an accent", "A-\u0301B(\u0308)", "AB)"},
      {"an alphabetic accent left first by a dropped line break", "\n\u0345x", "x"},
      {"a bare space between letters stays", "Ann Lee", "Ann Lee"},
  };
  for (const auto& c : cases) {
    const auto cleaned = cleanName(c.value);
    EXPECT_EQ(cleaned, c.expected) << c.what;
    EXPECT_EQ(cleanName(cleaned), cleaned) << c.what;
  }
}

TEST(CleanName, StopsAtTheFirstCharacterPastSixtyBytes) {
  const Case cases[] = {
      {"99 one-byte letters", repeated(99, "x"), repeated(60, "x")},
      {"40 two-byte letters", repeated(40, "\u00E9"), repeated(30, "\u00E9")},
      {"the 61st byte inside a letter, a small one after it",
       repeated(59, "x") + "\u00E9y", repeated(59, "x")},
      {"a cluster is never split", repeated(58, "x") + "e\u0301", repeated(58, "x")},
      {"dropped characters take no room", repeated(30, "\x1B") + repeated(60, "x"), repeated(60, "x")},
      {"leading spaces count before the trim", repeated(58, " ") + "abc", "ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanName(c.value), c.expected) << c.what;
}

}  // namespace
}  // namespace vistrelo
