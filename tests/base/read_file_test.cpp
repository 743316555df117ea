#include "base/read_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

TEST(ReadFile, ReadsEveryByte) {
  test::TempFolder folder;
  const std::string bytes{"a\0b\r\n", 5};
  test::putFile(folder.path() / "file", bytes);
  EXPECT_EQ(readFile(folder.path() / "file"), bytes);
}

// What cannot be read says which file and why, for the line that reports it.
TEST(ReadFile, SaysWhichFileCannotBeReadAndWhy) {
  test::TempFolder folder;
  struct Case {
    std::filesystem::path file;
    std::string cause;
  } cases[] = {
      {folder.path() / "missing", "No such file or directory"},
      {folder.path(), "Is a directory"},
  };
  for (const auto& c : cases) {
    const auto read = readFile(c.file);
    ASSERT_FALSE(read) << c.file;
    EXPECT_EQ(read.error(), (Problem{"cannot read " + c.file.string(), c.cause})) << c.file;
  }
}

}  // namespace
}  // namespace vistrelo
