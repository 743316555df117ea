// Host's device list and pairing times, and the settings it keeps.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/app/support/scripted_host.h"

namespace vistrelo::test {
namespace {

const std::string anna(64, 'a'), ben(64, 'b');

void trust(ScriptedHost& s, const nlohmann::json& devices) {
  std::filesystem::create_directories(s.folder.path() / "data");
  putFile(s.folder.path() / "data/trusted.json", devices.dump());
}

TEST(HostDevices, APairingInTheWindowGetsItsTime) {
  ScriptedHost s({"PAIR-OPEN\n", "PAIR-END\n"});
  trust(s, {{ben, "Ben"}});
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.next());
  trust(s, {{ben, "Ben"}, {anna, "Anna"}});  // the server stores the phone that paired
  s.recorder->now = s.recorder->now.addSecs(42);
  QSignalSpy changed(&*s.host, &Host::devicesChanged);
  ASSERT_TRUE(s.next());
  const double now = s.recorder->now.toSecsSinceEpoch();
  EXPECT_EQ(s.host->pairedAt(), (QMap<QString, double>{{QString::fromStdString(anna), now}}));
  EXPECT_EQ(s.host->devices().size(), 2);
  EXPECT_GE(changed.size(), 1);
  EXPECT_EQ(s.events, QStringList{"end"});

  // Stored, and read back by the next Host.
  QSettings stored(QString::fromStdString((s.folder.path() / "settings.ini").string()), QSettings::IniFormat);
  EXPECT_EQ(stored.value("pairedAt").toMap().value(QString::fromStdString(anna)).toDouble(), now);
}

TEST(HostDevices, APairingEndWithoutASnapshotStampsNothing) {
  // The first PAIR-END of the window (a wrong code) takes the snapshot with it.
  ScriptedHost s({"PAIR-OPEN\n", "PAIR-END\n", "PAIR-END\n"});
  ASSERT_TRUE(s.start());
  ASSERT_TRUE(s.next());
  ASSERT_TRUE(s.next());
  trust(s, {{anna, "Anna"}});
  ASSERT_TRUE(s.next());
  EXPECT_TRUE(s.host->pairedAt().isEmpty());
  EXPECT_EQ(s.host->devices().size(), 1);
}

TEST(HostDevices, StoredPairingTimesOfAnotherTypeReadAsNone) {
  ScriptedHost s({});
  {
    QSettings stored(QString::fromStdString((s.folder.path() / "settings.ini").string()), QSettings::IniFormat);
    stored.setValue("pairedAt", "not a map");
  }
  ASSERT_TRUE(s.start());
  EXPECT_TRUE(s.host->pairedAt().isEmpty());
}

TEST(HostDevices, ChangingADeviceRewritesTheFilesAndRestartsTheServer) {
  ScriptedHost s({});
  trust(s, {{anna, "Anna"}});
  ASSERT_TRUE(s.start());
  ASSERT_EQ(s.host->devices().size(), 1);
  const auto first = s.child()->processId();
  s.host->setAllowed(QString::fromStdString(anna), false);
  EXPECT_FALSE(s.host->devices()[0].allowed);
  ASSERT_TRUE(waitUntil([&] { return s.child() && s.child()->processId() != first; }));
  const auto second = s.child()->processId();
  s.host->removeDevice(QString::fromStdString(anna));
  EXPECT_TRUE(s.host->devices().isEmpty());
  EXPECT_TRUE(waitUntil([&] { return s.child() && s.child()->processId() != second; }));
}

TEST(HostSettings, AbsentValuesAndTheSystemsSleepSetting) {
  ScriptedHost s({"CURTAIN 1\n"});
  s.recorder->sleepDisabled = true;
  ASSERT_TRUE(s.start());
  EXPECT_TRUE(s.host->awake());
  EXPECT_FALSE(s.host->manualPair());
  EXPECT_TRUE(s.host->lid()) << "rewritten from the system at every launch";

  EXPECT_FALSE(s.host->atLogin());
  EXPECT_TRUE(s.host->setAtLogin(true));
  s.host->openSettings(Permission::Input);
  EXPECT_EQ(s.recorder->settingsOpened, std::vector<Permission>{Permission::Input});
  s.recorder->addresses = {100u << 24 | 100u << 16 | 1};
  EXPECT_EQ(s.host->vpnAddress(), "100.100.0.1");

  // "Show screen": the curtain goes, the server is not told.
  ASSERT_TRUE(s.next());
  ASSERT_TRUE(s.host->curtainOn());
  s.host->hideCurtain();
  EXPECT_FALSE(s.host->curtainOn());
  EXPECT_EQ(s.recorder->curtain->calls, (QStringList{"hide", "show", "hide"}));
  EXPECT_EQ(s.recorder->curtain->builds, 1);
}

}  // namespace
}  // namespace vistrelo::test
