// The tile loader against a loopback tile server: what one tile may cost in bytes and time, and
// how long the cache keeps a tile.

#include "app/prompt/tile_loader.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <QDirIterator>
#include <QSignalSpy>

#include "tests/app/support/tile_server.h"
#include "tests/app/support/ui.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using namespace std::chrono_literals;

const TileSpot spot{.z = 12, .x = 2234, .y = 1420};

struct CostCase {
  const char* name;
  test::TileServer::Answer answer;
};

void PrintTo(const CostCase& c, std::ostream* out) { *out << c.name; }

class TileCost : public ::testing::TestWithParam<CostCase> {};

TEST_P(TileCost, EndsATileThatCostsTooMuchAsFailed) {
  test::TileServer server;
  server.answerWith(GetParam().answer);
  TileLoader tiles({server.pattern(), {}}, QString(), {.deadline = 1500ms});
  QSignalSpy failed(&tiles, &TileLoader::failed), loaded(&tiles, &TileLoader::loaded);
  tiles.fetch(spot);
  EXPECT_TRUE(test::waitUntil([&] { return !failed.isEmpty(); }, 8s));
  EXPECT_TRUE(loaded.isEmpty());
  EXPECT_FALSE(server.sentItAll()) << "the whole answer was read";
}

INSTANTIATE_TEST_SUITE_P(TileLoader, TileCost, ::testing::Values(
    CostCase{"EndlessWithoutALength", test::TileServer::Answer::Endless},
    CostCase{"TooLongByItsLength", test::TileServer::Answer::Oversized},
    // Each byte in time for a timeout that starts again with every byte.
    CostCase{"OneByteEvery200Milliseconds", test::TileServer::Answer::Trickling}),
    [](const auto& instance) { return std::string(instance.param.name); });

/// Makes every file in the folder look written that many days ago.
void age(const QString& folder, int days) {
  const time_t then = time(nullptr) - time_t(days) * 24 * 60 * 60;
  const utimbuf times{then, then};
  QDirIterator entries(folder, QDir::Files, QDirIterator::Subdirectories);
  while (entries.hasNext()) ASSERT_EQ(::utime(QFile::encodeName(entries.next()).constData(), &times), 0);
}

struct KeptCase {
  const char* name;
  int daysAgo;
  bool askedAgain;
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class TileKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(TileKept, ThirtyDaysInTheCache) {
  test::TileServer server;
  test::TempFolder folder;
  const QString cache = QString::fromStdString((folder.path() / "tiles").string());
  {
    TileLoader tiles({server.pattern(), {}}, cache);
    QSignalSpy loaded(&tiles, &TileLoader::loaded);
    tiles.fetch(spot);
    ASSERT_TRUE(test::waitUntil([&] { return !loaded.isEmpty(); }));
  }
  age(cache, GetParam().daysAgo);
  TileLoader later({server.pattern(), {}}, cache);  // the app started again
  QSignalSpy loaded(&later, &TileLoader::loaded);
  later.fetch(spot);
  ASSERT_TRUE(test::waitUntil([&] { return !loaded.isEmpty(); }));
  EXPECT_EQ(server.paths().size(), GetParam().askedAgain ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(TileLoader, TileKept, ::testing::Values(
    KeptCase{"StoredTwentyNineDaysAgoIsUsed", 29, false},
    KeptCase{"StoredThirtyOneDaysAgoIsAskedForAgain", 31, true}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace vistrelo
