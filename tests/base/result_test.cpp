#include "base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vistrelo {
namespace {

enum class Step { opened, read };

Result<std::string> readOrNot(bool works) {
  if (!works) return failure("cannot read /nowhere", "No such file or directory");
  return "bytes";
}

TEST(Result, HoldsTheValueOrTheProblem) {
  const auto read = readOrNot(true);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(static_cast<bool>(read));
  EXPECT_EQ(*read, "bytes");
  EXPECT_EQ(read->size(), 5u);
  EXPECT_EQ(read.value(), "bytes");
  EXPECT_EQ(read, "bytes");
  EXPECT_NE(read, "other");

  const auto missing = readOrNot(false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), (Problem{"cannot read /nowhere", "No such file or directory"}));
  EXPECT_EQ(missing.value_or("none"), "none");
  EXPECT_NE(missing, "bytes") << "a failure equals no value";
}

// A value and an error of the same type still land on their own sides.
TEST(Result, KeepsTheSidesApartWhenTheirTypesAgree) {
  const Result<std::string, std::string> value = "why";
  const Result<std::string, std::string> error = Unexpected(std::string("why"));
  EXPECT_TRUE(value.has_value());
  EXPECT_FALSE(error.has_value());
  EXPECT_EQ(error.error(), "why");
}

TEST(Result, CarriesAnyErrorTypeAndMovesOutWhatCannotBeCopied) {
  Result<std::unique_ptr<int>, Step> held = std::make_unique<int>(7);
  const std::unique_ptr<int> taken = std::move(held).value();
  EXPECT_EQ(*taken, 7);
  const Result<std::unique_ptr<int>, Step> failed = Unexpected(Step::read);
  EXPECT_EQ(failed.error(), Step::read);
}

TEST(Result, VoidSaysOnlyWhetherItWorked) {
  const Result<void> worked;
  EXPECT_TRUE(worked.has_value());
  const Result<void> failed = failure("cannot make /x", "Permission denied");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().what, "cannot make /x");
}

TEST(Problem, TextJoinsWhatAndCause) {
  struct Case {
    Problem problem;
    std::string text;
  } cases[] = {
      {{"cannot make /x", "Permission denied"}, "cannot make /x: Permission denied"},
      {{"display asleep", ""}, "display asleep"},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.problem), c.text);
}

}  // namespace
}  // namespace vistrelo
