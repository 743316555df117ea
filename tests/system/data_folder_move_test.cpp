// A user of the first versions keeps the phones paired: the built server moves the old data
// folder to the XDG one on its first start, says so in one line, and serves the moved files.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/status_line.h"
#include "tests/system/harness.h"

namespace vistrelo::test {
namespace {

TEST(DataFolderMove, TheFirstStartMovesTheOldFolderAndTheServerUsesIt) {
  TempFolder home;
  const auto old = home.path() / "Library/Application Support/Vistrelo";
  const auto moved = home.path() / ".local/share/vistrelo";
  std::filesystem::create_directories(old);
  putFile(old / "trusted.json", nlohmann::json{{tHash("kept-token"), "Phone"}}.dump());
  const auto port = freePort();
  {
    ServerProcess server(home.path(), {.args = {std::to_string(port)}});
    ASSERT_TRUE(server.waitUntilListening(port));
    EXPECT_TRUE(server.waitForLine(lines::dataFolderMoved(old.string(), moved.string())));
    TlsClient phone(port);
    const auto answer = phone.request("POST", "/input", {{"Authorization", "Bearer kept-token"}},
                                      R"({"t":"move","x":0,"y":0})");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204) << "the phone paired before the move is still trusted";
  }
  EXPECT_FALSE(std::filesystem::exists(home.path() / "Library"));
  EXPECT_TRUE(std::filesystem::exists(moved / "identity.p12"));

  ServerProcess again(home.path(), {.args = {std::to_string(port)}});
  ASSERT_TRUE(again.waitUntilListening(port));
  for (const auto& line : again.lines()) {
    EXPECT_FALSE(line.starts_with("Data folder moved") || line.starts_with("Data folder not moved")) << line;
  }
}

}  // namespace
}  // namespace vistrelo::test
