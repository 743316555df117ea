#include "app/devices/paired_text.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(PairedText, SaysHowLongAgoInFullUnits) {
  const double now = 1'700'000'000;
  const struct {
    std::optional<double> pairedAt;
    const char* text;
  } cases[] = {
      {std::nullopt, "Paired"},
      {now - 5 * 60, "Paired 5 minutes ago"},
      {now - 90, "Paired 1 minute ago"},
      {now - 20, "Paired 20 seconds ago"},
      {now - 0.3, "Paired 0 seconds ago"},  // just now
      {now - 3 * 3600 - 59, "Paired 3 hours ago"},
      {now - 2 * 86400, "Paired 2 days ago"},
      {now - 14 * 86400, "Paired 2 weeks ago"},
      {now - 400 * 86400, "Paired 1 year ago"},
  };
  for (const auto& c : cases) EXPECT_EQ(pairedText(c.pairedAt, now, icu::Locale("en_US")).toStdString(), c.text);
}

TEST(PairedText, SpeaksTheUsersLanguage) {
  EXPECT_EQ(pairedText(1000 - 300, 1000, icu::Locale("de_DE")).toStdString(), "Paired vor 5 Minuten");
}

}  // namespace
}  // namespace vistrelo
