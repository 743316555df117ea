// vistrelo-lid against a configuration folder of the test's (never the machine's own /etc),
// with a recording systemctl first on PATH.

#include <gtest/gtest.h>

#include <QProcess>

#include "app/system/sleep_setting.h"
#include "tests/support/temp_folder.h"

namespace vistrelo::test {
namespace {

struct HelperRun {
  int status = -1;
  QString output;
};

class VistreloLid : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.path() / "bin");
    putFile(root.path() / "bin/systemctl", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/../systemctl.calls\"\nexit ${FAIL:-0}\n");
    std::filesystem::permissions(root.path() / "bin/systemctl", std::filesystem::perms(0755));
    qputenv("VISTRELO_LID_ROOT", QByteArray::fromStdString(root.path().string()));
    qputenv("PATH", QByteArray::fromStdString((root.path() / "bin").string()) + ":" + qgetenv("PATH"));
  }
  void TearDown() override { qunsetenv("VISTRELO_LID_ROOT"); }

  HelperRun lid(const QStringList& arguments, const QByteArray& fail = "0") {
    QProcess helper;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("FAIL", fail);
    helper.setProcessEnvironment(environment);
    helper.start(VISTRELO_LID, arguments);
    helper.waitForFinished();
    return {helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1,
            QString::fromUtf8(helper.readAllStandardOutput())};
  }

  void configure(const std::string& file, const std::string& text) {
    std::filesystem::create_directories((root.path() / file).parent_path());
    putFile(root.path() / file, text);
  }

  TempFolder root;
  std::filesystem::path dropIn = root.path() / "etc/systemd/logind.conf.d/90-vistrelo-lid.conf";
};

TEST_F(VistreloLid, SetWritesTheDropInAndReloadsLogind) {
  EXPECT_EQ(lid({}).output, "SleepDisabled 0\n");
  EXPECT_FALSE(sleepDisabledNow(VISTRELO_LID));

  EXPECT_EQ(lid({"set", "1"}).status, 0);
  const auto text = readFile(dropIn);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("[Login]\nHandleLidSwitch=ignore\nHandleLidSwitchExternalPower=ignore\nHandleLidSwitchDocked=ignore\n"),
            std::string::npos);
  EXPECT_EQ(modeOf(dropIn), 0644);
  EXPECT_EQ(readFile(root.path() / "systemctl.calls"), "kill --signal=SIGHUP systemd-logind.service\n");
  EXPECT_EQ(lid({}).output, "SleepDisabled 1\n");
  EXPECT_TRUE(sleepDisabledNow(VISTRELO_LID));

  EXPECT_EQ(lid({"set", "0"}).status, 0);
  EXPECT_FALSE(std::filesystem::exists(dropIn));
  EXPECT_EQ(lid({}).output, "SleepDisabled 0\n");
  EXPECT_EQ(readFile(root.path() / "systemctl.calls"),
            "kill --signal=SIGHUP systemd-logind.service\nkill --signal=SIGHUP systemd-logind.service\n");
}

TEST_F(VistreloLid, ReadsTheConfigurationAsLogindDoes) {
  configure("etc/systemd/logind.conf", "[Login]\n#HandleLidSwitch=suspend\n HandleLidSwitch = ignore \n");
  EXPECT_EQ(lid({}).output, "SleepDisabled 1\n");
  configure("usr/lib/systemd/logind.conf.d/50-vendor.conf", "[Login]\nHandleLidSwitch=suspend\n");
  EXPECT_EQ(lid({}).output, "SleepDisabled 0\n") << "a drop-in comes after logind.conf";
  configure("etc/systemd/logind.conf.d/50-vendor.conf", "[Login]\nHandleLidSwitch=ignore\n");
  EXPECT_EQ(lid({}).output, "SleepDisabled 1\n") << "/etc's drop-in replaces the vendor's of that name";
  configure("run/systemd/logind.conf.d/99-later.conf", "[Other]\nHandleLidSwitch=suspend\n");
  EXPECT_EQ(lid({}).output, "SleepDisabled 1\n") << "only the [Login] section counts";
  configure("run/systemd/logind.conf.d/99-later.conf", "[Login]\nHandleLidSwitch=lock\n");
  EXPECT_EQ(lid({}).output, "SleepDisabled 0\n") << "a later name wins";
}

TEST_F(VistreloLid, FailuresAreExitStatuses) {
  EXPECT_EQ(lid({"set"}).status, 2);
  EXPECT_EQ(lid({"set", "yes"}).status, 2);
  EXPECT_EQ(lid({"get", "1"}).status, 2);
  putFile(root.path() / "etc", "a file where a folder should be");
  EXPECT_EQ(lid({"set", "1"}).status, 1);
  std::filesystem::remove(root.path() / "etc");
  EXPECT_EQ(lid({"set", "1"}, "1").status, 1) << "logind did not reload";
}

// setSleepDisabled runs pkexec; a stand-in first on PATH answers as pkexec does: 126 when the
// dialog was dismissed, 127 when authentication failed, else the helper's own status.
TEST_F(VistreloLid, TheChangeGoesThroughPkexecAndARefusalIsAFailure) {
  putFile(root.path() / "bin/pkexec", "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/../pkexec.calls\"\n"
                                      "[ -n \"$REFUSE\" ] && exit \"$REFUSE\"\nexec \"$@\"\n");
  std::filesystem::permissions(root.path() / "bin/pkexec", std::filesystem::perms(0755));
  EXPECT_TRUE(setSleepDisabled(VISTRELO_LID, true));
  EXPECT_EQ(readFile(root.path() / "pkexec.calls"), std::string(VISTRELO_LID) + " set 1\n");
  EXPECT_TRUE(std::filesystem::exists(dropIn));
  for (const char* refusal : {"126", "127"}) {
    qputenv("REFUSE", refusal);
    EXPECT_FALSE(setSleepDisabled(VISTRELO_LID, false)) << refusal;
    EXPECT_TRUE(std::filesystem::exists(dropIn)) << "nothing changed";
  }
  qunsetenv("REFUSE");
  EXPECT_TRUE(setSleepDisabled(VISTRELO_LID, false));
  EXPECT_FALSE(std::filesystem::exists(dropIn));
}

struct Listing {
  const char* text;
  bool disabled;
};

void PrintTo(const Listing& l, std::ostream* out) { *out << '"' << l.text << '"'; }

class ListingRule : public ::testing::TestWithParam<Listing> {};

TEST_P(ListingRule, OnlyTheWordsSleepDisabledAndOneCount) {
  EXPECT_EQ(sleepDisabledIn(GetParam().text), GetParam().disabled) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(SleepSetting, ListingRule, ::testing::Values(
    Listing{"SleepDisabled 1\n", true}, Listing{"SleepDisabled\t1\n", true},
    Listing{"  SleepDisabled    1  \n", true}, Listing{"other 2\n\nSleepDisabled 1", true},
    Listing{"SleepDisabled 0\n", false}, Listing{"SleepDisabled 1 x\n", false},
    Listing{"sleepdisabled 1\n", false}, Listing{"", false}));

}  // namespace
}  // namespace vistrelo::test
