#include "server/backend/gnome/persons_clipboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vistrelo {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The person copies, we paste twice: their copy is read once, before the first paste, and what
// is kept outlasts our own offers, the paste's and the one that gives it back.
TEST(PersonsClipboard, IsReadOnceAndKeptThroughOurOwnOffers) {
  PersonsClipboard clipboard;
  clipboard.ownerChanged(false, {"text/plain", "image/png"});
  EXPECT_THAT(clipboard.unread(), ElementsAre("text/plain", "image/png"));
  clipboard.read({{"text/plain", "theirs"}});
  EXPECT_THAT(clipboard.unread(), IsEmpty());
  for (int pastes = 0; pastes < 2; ++pastes) {
    clipboard.ownerChanged(true, {"text/plain;charset=utf-8", "UTF8_STRING"});
    EXPECT_THAT(clipboard.unread(), IsEmpty());
    clipboard.ownerChanged(true, {"text/plain"});
    ASSERT_EQ(clipboard.kept().size(), 1u);
    EXPECT_EQ(*bytesOf(clipboard.kept(), "text/plain"), "theirs");
  }
}

// A new copy by the person, or a clipboard that nobody owns, replaces what was kept.
TEST(PersonsClipboard, ForgetsWhatWasKeptOnceAnotherOwnerCameOrNone) {
  PersonsClipboard clipboard;
  clipboard.ownerChanged(false, {"text/plain"});
  clipboard.read({{"text/plain", "first"}});
  clipboard.ownerChanged(false, {"UTF8_STRING"});
  EXPECT_THAT(clipboard.kept(), IsEmpty());
  EXPECT_THAT(clipboard.unread(), ElementsAre("UTF8_STRING"));
  clipboard.ownerChanged(false, {});
  EXPECT_THAT(clipboard.unread(), IsEmpty());
  EXPECT_THAT(clipboard.kept(), IsEmpty());
}

// Types that could not be read are not read again: the paste took them from their owner.
TEST(PersonsClipboard, AClipboardThatCouldNotBeReadKeepsNothing) {
  PersonsClipboard clipboard;
  clipboard.ownerChanged(false, {"text/plain"});
  clipboard.read({});
  EXPECT_THAT(clipboard.unread(), IsEmpty());
  EXPECT_THAT(clipboard.kept(), IsEmpty());
}

TEST(ClipboardContent, TypesInTheirOrderAndTheBytesOfEach) {
  const ClipboardContent content{{"text/html", "<b>x</b>"}, {"text/plain", "x"}};
  EXPECT_THAT(typesOf(content), ElementsAre("text/html", "text/plain"));
  EXPECT_EQ(*bytesOf(content, "text/plain"), "x");
  EXPECT_EQ(bytesOf(content, "image/png"), nullptr);
}

}  // namespace
}  // namespace vistrelo
