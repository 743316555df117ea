// The device list: the two trust files read, merged and changed as the app does it.

#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "app/devices/device_list.h"
#include "tests/support/temp_folder.h"

namespace vistrelo::test {
namespace {

const std::string a(64, 'a'), b(64, 'b'), c(64, 'c');

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder.dir); }

  void put(const std::filesystem::path& file, const nlohmann::json& devices) { putFile(file, devices.dump()); }
  nlohmann::json read(const std::filesystem::path& file) { return nlohmann::json::parse(readFile(file).value_or("null")); }

  TempFolder home;
  DataFolder folder{home.path() / "vistrelo"};
  DeviceFiles files{folder};
};

TEST_F(DeviceListTest, ATrustedDeviceMissingFromKnownIsAddedThereAndListedAllowed) {
  put(folder.trustFile(), {{a, "Anna"}});
  put(folder.knownFile(), {{b, "Ben"}, {a, "Old name"}});
  EXPECT_EQ(files.load(), (QList<Device>{{QString::fromStdString(a), "Anna", true}, {QString::fromStdString(b), "Ben", false}}));
  EXPECT_EQ(read(folder.knownFile()), (nlohmann::json{{a, "Anna"}, {b, "Ben"}}));
}

TEST_F(DeviceListTest, NothingIsWrittenWhenKnownAlreadyHoldsEveryTrustedDevice) {
  put(folder.trustFile(), {{a, "Anna"}});
  const std::string known = R"({"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa":"Anna","short":"dropped"})";
  putFile(folder.knownFile(), known);
  EXPECT_EQ(files.load().size(), 1);
  EXPECT_EQ(readFile(folder.knownFile()), known) << "the app never cleans a file it only reads";
}

TEST_F(DeviceListTest, AllowingCopiesTheKnownNameAndAVanishedDeviceIsRemovedInstead) {
  put(folder.knownFile(), {{a, "Anna"}});
  put(folder.trustFile(), {{b, "Ben"}});
  files.allow(QString::fromStdString(a), true);
  EXPECT_EQ(read(folder.trustFile()), (nlohmann::json{{a, "Anna"}, {b, "Ben"}}));
  files.allow(QString::fromStdString(b), true);  // known.json has no b
  EXPECT_EQ(read(folder.trustFile()), (nlohmann::json{{a, "Anna"}}));
  files.allow(QString::fromStdString(a), false);
  EXPECT_EQ(read(folder.trustFile()), nlohmann::json::object());
}

TEST_F(DeviceListTest, RemovingTheLastDeviceLeavesTwoEmptyObjects) {
  put(folder.knownFile(), {{a, "Anna"}});
  put(folder.trustFile(), {{a, "Anna"}});
  files.remove(QString::fromStdString(a));
  EXPECT_EQ(readFile(folder.knownFile()), "{}");
  EXPECT_EQ(readFile(folder.trustFile()), "{}");
  EXPECT_TRUE(files.load().isEmpty());
  files.remove(QString::fromStdString(c));  // in neither: both are written all the same
  EXPECT_EQ(modeOf(folder.trustFile()), 0600);
}

// The app switches one phone off and removes another, then restarts its server; a pairing that
// the server completes before it ends adds only its own phone to the files the app wrote.
TEST_F(DeviceListTest, ASwitchOrRemoveOutlastsAPairingBeforeTheServersRestart) {
  put(folder.trustFile(), {{a, "Anna"}, {b, "Ben"}});
  put(folder.knownFile(), {{a, "Anna"}, {b, "Ben"}});
  files.allow(QString::fromStdString(a), false);
  files.remove(QString::fromStdString(b));
  const auto trusted = changeDevices(folder, [](Devices& devices) { devices[c] = "Cleo"; });
  EXPECT_EQ(trusted, (Devices{{c, "Cleo"}}));
  EXPECT_EQ(read(folder.trustFile()), (nlohmann::json{{c, "Cleo"}}));
  EXPECT_EQ(read(folder.knownFile()), (nlohmann::json{{a, "Anna"}, {c, "Cleo"}}));
}

TEST_F(DeviceListTest, WritesCreateAMissingFolderPrivately) {
  const DeviceFiles fresh{DataFolder{home.path() / "new/vistrelo"}};
  fresh.remove(QString::fromStdString(a));
  EXPECT_EQ(modeOf(home.path() / "new/vistrelo"), 0700);
  EXPECT_EQ(readFile(home.path() / "new/vistrelo/known.json"), "{}");
}

TEST_F(DeviceListTest, AChangeWaitsForTheServersFolderLock) {
  put(folder.knownFile(), {{a, "Anna"}});
  std::future<void> allowing;
  {
    const FolderLock server(folder.dir);  // the server in the middle of its own read-merge-write
    ASSERT_TRUE(server.held());
    allowing = std::async(std::launch::async, [&] { files.allow(QString::fromStdString(a), true); });
    EXPECT_EQ(allowing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    put(folder.trustFile(), {{b, "Ben"}});  // what the server writes before it lets go
  }
  allowing.get();
  EXPECT_EQ(read(folder.trustFile()), (nlohmann::json{{a, "Anna"}, {b, "Ben"}})) << "the server's change survives";
}

TEST(DeviceRows, SortByCodePointsAfterComposition) {
  const auto rows = deviceRows({}, {{a, "b"}, {b, "B"}, {c, "a"}});
  QStringList names;
  for (const auto& row : rows) names << row.name;
  EXPECT_EQ(names, (QStringList{"B", "a", "b"}));
  // "é" written as e and a combining accent sorts as the one character U+00E9, after "z".
  const auto accented = deviceRows({}, {{a, "e\xcc\x81"}, {b, "z"}});
  EXPECT_EQ(accented[0].name, "z");
}

TEST(DeviceRows, ANewNameAloneIsNoChangeOfTheList) {
  const QList<Device> before{{"a", "Anna", true}, {"b", "Ben", false}};
  EXPECT_TRUE(sameRows(before, {{"a", "Anna's phone", true}, {"b", "Ben", false}}));
  EXPECT_FALSE(sameRows(before, {{"a", "Anna", true}, {"b", "Ben", true}}));
  EXPECT_FALSE(sameRows(before, {{"b", "Ben", false}, {"a", "Anna", true}}));
  EXPECT_FALSE(sameRows(before, {{"a", "Anna", true}}));
}

}  // namespace
}  // namespace vistrelo::test
