#include "server/backend/linux/lid_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace vistrelo {
namespace {

TEST(LidState, FromTheAcpiFolder) {
  char pattern[] = "/tmp/lidXXXXXX";
  std::filesystem::path folder = mkdtemp(pattern);
  EXPECT_FALSE(lidClosed(folder / "missing"));
  EXPECT_FALSE(lidClosed(folder));
  std::filesystem::create_directory(folder / "LID0");
  std::ofstream(folder / "LID0" / "state") << "state:      open\n";
  EXPECT_FALSE(lidClosed(folder));
  std::ofstream(folder / "LID0" / "state") << "state:      closed\n";
  EXPECT_TRUE(lidClosed(folder));
  // The folder the server looks in unless told otherwise.
  unsetenv("VISTRELO_LID_FOLDER");
  EXPECT_EQ(lidFolder(), "/proc/acpi/button/lid");
  setenv("VISTRELO_LID_FOLDER", folder.c_str(), 1);
  EXPECT_EQ(lidFolder(), folder);
  EXPECT_TRUE(lidClosed());
  unsetenv("VISTRELO_LID_FOLDER");
  std::filesystem::remove_all(folder);

  EXPECT_FALSE(lidStateClosed("state: closing"));
  EXPECT_FALSE(lidStateClosed(""));
}

TEST(LidState, TheTwoWordsOfTheStateText) {
  for (auto text : {"state:      closed\n", "state:\tclosed", "  state: closed  \n"}) EXPECT_TRUE(lidStateClosed(text)) << text;
  for (auto text : {"state: closed now", "state:closed", "closed", "state: open", "lid state: closed"})
    EXPECT_FALSE(lidStateClosed(text)) << text;
}

}  // namespace
}  // namespace vistrelo
