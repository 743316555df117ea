#include "server/main/device_commands.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

const std::string anna = "0a1b2c3d4e5f" + std::string(52, '1');
const std::string ben = "0a1b99999999" + std::string(52, '2');
const std::string carl = "ffff00000000" + std::string(52, '3');

// Anna and Ben allowed, Carl blocked.
DeviceFiles files() {
  return {.trusted = {{anna, "Anna's phone"}, {ben, "Ben"}},
          .known = {{anna, "Anna's phone"}, {ben, "Ben"}, {carl, "Carl"}}};
}

TEST(DeviceCommands, ADeviceIsNamedByTheBeginningOfItsTokenHash) {
  EXPECT_EQ(findDevice(files(), "0a1b2"), anna);
  EXPECT_EQ(findDevice(files(), "0A1B2"), anna);
  EXPECT_EQ(findDevice(files(), carl), carl);
  EXPECT_EQ(findDevice(files(), "f"), carl);
  EXPECT_EQ(findDevice(files(), "0a1b").error().what,
            "\"0a1b\" begins the token hash of several phones (0a1b2c3d4e5f, 0a1b99999999); give more of it");
  EXPECT_EQ(findDevice(files(), "9").error().what,
            "no paired phone's token hash begins with \"9\" (see vistrelo-server devices)");
  EXPECT_FALSE(findDevice(files(), ""));
}

TEST(DeviceCommands, AllowBlockAndRemoveKeepKnownASupersetOfTrusted) {
  auto allowed = changedDevices(files(), Mode::allow, carl);
  EXPECT_EQ(allowed.trusted, (Devices{{anna, "Anna's phone"}, {ben, "Ben"}, {carl, "Carl"}}));
  EXPECT_EQ(allowed.known, files().known);

  auto blocked = changedDevices(files(), Mode::block, anna);
  EXPECT_EQ(blocked.trusted, (Devices{{ben, "Ben"}}));
  EXPECT_EQ(blocked.known, files().known);

  auto removed = changedDevices(files(), Mode::remove, ben);
  EXPECT_EQ(removed.trusted, (Devices{{anna, "Anna's phone"}}));
  EXPECT_EQ(removed.known, (Devices{{anna, "Anna's phone"}, {carl, "Carl"}}));

  // A phone trusted but missing from known.json is blocked into it, not lost.
  DeviceFiles stray{.trusted = {{anna, "Anna's phone"}}};
  EXPECT_EQ(changedDevices(stray, Mode::block, anna).known, (Devices{{anna, "Anna's phone"}}));
}

TEST(DeviceCommands, TheListingShowsEachPhoneByNameWithItsState) {
  EXPECT_EQ(deviceListing(files()),
            "0a1b2c3d4e5f  allowed  Anna's phone\n"
            "0a1b99999999  allowed  Ben\n"
            "ffff00000000  blocked  Carl\n");
  EXPECT_EQ(deviceListing({}), "");
}

}  // namespace
}  // namespace vistrelo
