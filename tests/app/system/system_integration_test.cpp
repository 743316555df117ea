// The app's small system operations: the log file, the VPN address, the autostart entry, the
// help pages and finding the programs the app ships.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/host/vpn_address.h"
#include "app/system/ipv4_addresses.h"
#include "app/system/log_file.h"
#include "app/system/login_item.h"
#include "app/system/open_settings.h"
#include "app/system/program_lookup.h"
#include "tests/support/temp_folder.h"

namespace vistrelo::test {
namespace {

struct LogCase {
  const char* name;
  std::size_t before;  // bytes already there; 0 with mode 0 is no file
  int mode;
  std::size_t after;
  std::size_t previous = 0;  // bytes in the one older generation afterwards; 0 is none
  bool olderThere = false;   // an older generation of 7 bytes was there before
};

void PrintTo(const LogCase& c, std::ostream* out) { *out << c.name; }

class LogRule : public ::testing::TestWithParam<LogCase> {};

TEST_P(LogRule, TheSizeIsTestedBeforeEveryAppendAndTheModeIsAlwaysPrivate) {
  TempFolder home;
  const auto file = home.path() / "state/vistrelo/vistrelo.log";
  if (GetParam().mode != 0) {
    std::filesystem::create_directories(file.parent_path());
    putFile(file, std::string(GetParam().before, 'x'));
    std::filesystem::permissions(file, std::filesystem::perms(GetParam().mode));
  }
  const auto older = home.path() / "state/vistrelo/vistrelo.log.1";
  if (GetParam().olderThere) putFile(older, "oldest\n");
  appendLog(file, "PAIR-OPEN\n");
  EXPECT_EQ(std::filesystem::file_size(file), GetParam().after);
  EXPECT_EQ(modeOf(file), 0600);
  EXPECT_TRUE(readFile(file)->ends_with("PAIR-OPEN\n"));
  if (GetParam().previous == 0) {
    EXPECT_EQ(std::filesystem::exists(older), GetParam().olderThere);
  } else {
    EXPECT_EQ(readFile(older), std::string(GetParam().before, 'x'));
    EXPECT_EQ(modeOf(older), 0600);
  }
}

INSTANTIATE_TEST_SUITE_P(Log, LogRule, ::testing::Values(
    LogCase{"NoFileYet", 0, 0, 10},
    LogCase{"AtTheLimitItStays", logLimit, 0600, logLimit + 10},
    LogCase{"AboveTheLimitItMakesRoomAndIsKeptOnce", logLimit + 1, 0600, 10, logLimit + 1},
    LogCase{"TheOneKeptBeforeGoes", logLimit + 1, 0600, 10, logLimit + 1, true},
    LogCase{"BelowTheLimitTheOneKeptStays", 5, 0600, 15, 0, true},
    LogCase{"AnOpenModeIsNarrowed", 5, 0644, 15}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Log, NothingToWriteTouchesNothing) {
  TempFolder home;
  appendLog(home.path() / "vistrelo/vistrelo.log", "");
  EXPECT_FALSE(std::filesystem::exists(home.path() / "vistrelo"));
}

constexpr std::uint32_t ip(unsigned a, unsigned b, unsigned c, unsigned d) { return a << 24 | b << 16 | c << 8 | d; }

TEST(VpnAddress, TheFirstAddressInTheSharedRangeOfTailscale) {
  EXPECT_EQ(vpnAddressIn({ip(192, 168, 1, 2), ip(100, 101, 102, 103), ip(100, 64, 0, 1)}), "100.101.102.103");
  EXPECT_EQ(vpnAddressIn({ip(100, 64, 0, 1)}), "100.64.0.1");
  EXPECT_EQ(vpnAddressIn({ip(100, 127, 255, 255)}), "100.127.255.255");
  EXPECT_EQ(vpnAddressIn({ip(100, 128, 0, 1)}), std::nullopt);
  EXPECT_EQ(vpnAddressIn({ip(100, 63, 255, 255)}), std::nullopt);
  EXPECT_EQ(vpnAddressIn({}), std::nullopt);
  EXPECT_FALSE(ipv4Addresses().empty());  // at least loopback
}

TEST(LoginItem, AnAutostartEntryThatIsNotHidden) {
  TempFolder home;
  const auto file = QString::fromStdString((home.path() / "config/autostart/vistrelo.desktop").string());
  EXPECT_FALSE(loginItemEnabled(file));
  setLoginItem(file, "/opt/my apps/vistrelo \"1\" 100%", true);
  EXPECT_TRUE(loginItemEnabled(file));
  const auto text = readFile(file.toStdString());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("[Desktop Entry]\nType=Application\nName=Vistrelo\n"), std::string::npos);
  // Quoted for the Exec rules, then backslashes doubled for the string rules.
  EXPECT_NE(text->find("Exec=\"/opt/my apps/vistrelo \\\\\"1\\\\\" 100%%\"\n"), std::string::npos) << *text;

  putFile(file.toStdString(), *text + "Hidden=true\n");
  EXPECT_FALSE(loginItemEnabled(file));
  putFile(file.toStdString(), *text + "[Desktop Action x]\nHidden=true\n");
  EXPECT_TRUE(loginItemEnabled(file)) << "another group's key does not count";
  setLoginItem(file, "/usr/bin/vistrelo", false);
  EXPECT_FALSE(std::filesystem::exists(file.toStdString()));
  setLoginItem(file, "/usr/bin/vistrelo", false);  // removing a removed entry is no failure
}

TEST(HelpPages, ShipBesideTheAppAndSayWhatIsMissing) {
  const QString build = QFileInfo(QStringLiteral(VISTRELO_SERVER)).absolutePath();
  const auto screen = helpPage(Permission::Screen, build);
  const auto input = helpPage(Permission::Input, build);
  ASSERT_TRUE(screen && input);
  QFile page(*screen);
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  EXPECT_TRUE(page.readAll().contains("Screen Recording is missing"));
  EXPECT_NE(*screen, *input);
  TempFolder elsewhere;
  EXPECT_FALSE(helpPage(Permission::Screen, QString::fromStdString(elsewhere.path().string())));
}

TEST(ProgramLookup, BesideTheAppElseInItsPrivateFolder) {
  TempFolder prefix;
  std::filesystem::create_directories(prefix.path() / "bin");
  std::filesystem::create_directories(prefix.path() / "libexec/vistrelo");
  const auto bin = QString::fromStdString((prefix.path() / "bin").string());
  EXPECT_FALSE(findProgram("vistrelo-server", bin));
  putFile(prefix.path() / "libexec/vistrelo/vistrelo-server", "#!/bin/sh\n");
  EXPECT_FALSE(findProgram("vistrelo-server", bin)) << "not executable";
  std::filesystem::permissions(prefix.path() / "libexec/vistrelo/vistrelo-server", std::filesystem::perms(0755));
  EXPECT_EQ(findProgram("vistrelo-server", bin), QString::fromStdString((prefix.path() / "libexec/vistrelo/vistrelo-server").string()));
  putFile(prefix.path() / "bin/vistrelo-server", "#!/bin/sh\n");
  std::filesystem::permissions(prefix.path() / "bin/vistrelo-server", std::filesystem::perms(0755));
  EXPECT_EQ(findProgram("vistrelo-server", bin), QString::fromStdString((prefix.path() / "bin/vistrelo-server").string()));
}

}  // namespace
}  // namespace vistrelo::test
