// vistrelo-lid against a configuration folder of the test's (never the machine's own /etc),
// with a recording systemctl in its usr/bin.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QProcess>

#include "app/system/sleep_setting.h"
#include "tests/support/temp_folder.h"

namespace vistrelo::test {
namespace {

struct HelperRun {
  int status = -1;
  QString output;
  QString errors;
};

class VistreloLid : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(root.path() / "bin");
    std::filesystem::create_directories(root.path() / "usr/bin");
    putFile(systemctl, "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/../../systemctl.calls\"\nexit ${FAIL:-0}\n");
    std::filesystem::permissions(systemctl, std::filesystem::perms(0755));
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
            QString::fromUtf8(helper.readAllStandardOutput()), QString::fromUtf8(helper.readAllStandardError())};
  }

  void configure(const std::string& file, const std::string& text) {
    std::filesystem::create_directories((root.path() / file).parent_path());
    putFile(root.path() / file, text);
  }

  TempFolder root;
  std::filesystem::path systemctl = root.path() / "usr/bin/systemctl";
  std::filesystem::path folder = root.path() / "etc/systemd/logind.conf.d";
  std::filesystem::path dropIn = folder / "90-vistrelo-lid.conf";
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
  const auto notReloaded = lid({"set", "1"}, "1");
  EXPECT_EQ(notReloaded.status, 3) << "written, but logind did not reload";
  EXPECT_EQ(notReloaded.errors.toStdString(),
            "vistrelo-lid: " + dropIn.string() + " is written, but logind did not reload its configuration (no "
            "systemd, or systemctl failed); logind reads it at its next start\n");
}

TEST_F(VistreloLid, WithoutSystemdTheSettingIsWrittenAndTheHelperSaysLogindDidNotReload) {
  std::filesystem::remove(systemctl);
  // One on PATH, where a caller could put any program.
  const auto onPath = root.path() / "elsewhere";
  std::filesystem::create_directories(onPath);
  putFile(onPath / "systemctl", "#!/bin/sh\ntouch \"$(dirname \"$0\")/../ran\"\n");
  std::filesystem::permissions(onPath / "systemctl", std::filesystem::perms(0755));
  qputenv("PATH", QByteArray::fromStdString(onPath.string()) + ":" + qgetenv("PATH"));
  const auto written = lid({"set", "1"});
  EXPECT_EQ(written.status, 3);
  EXPECT_TRUE(written.errors.contains("is written, but logind did not reload")) << written.errors.toStdString();
  EXPECT_TRUE(sleepDisabledNow(VISTRELO_LID));
  EXPECT_FALSE(std::filesystem::exists(root.path() / "ran")) << "systemctl by its own path, never through PATH";
  const auto removed = lid({"set", "0"});
  EXPECT_EQ(removed.status, 3);
  EXPECT_TRUE(removed.errors.contains("is removed, but logind did not reload")) << removed.errors.toStdString();
}

// What another user could have left in the way of the root helper, and the caller's umask.
struct Planted {
  const char* what;
  std::function<void(const std::filesystem::path& folder, const std::filesystem::path& victim)> plant;
  const char* refusal;  // in the helper's message; none when it writes the drop-in
};

TEST_F(VistreloLid, AsRootItFollowsNoPlantedLinkAndWritesOnlyIntoAFolderOnlyRootMayChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "the helper runs as root";
  const Planted cases[] = {
      {"nothing, under umask 000", [](auto, auto) { ::umask(0); }, nullptr},
      {"a link at the temporary name to a root file",
       [](auto folder, auto victim) {
         std::filesystem::create_directories(folder);
         std::filesystem::create_symlink(victim, folder / "90-vistrelo-lid.conf.tmp");
       },
       nullptr},
      {"a link at the drop-in's name to a root file",
       [](auto folder, auto victim) {
         std::filesystem::create_directories(folder);
         std::filesystem::create_symlink(victim, folder / "90-vistrelo-lid.conf");
       },
       nullptr},
      {"a folder another user owns",
       [](auto folder, auto) {
         std::filesystem::create_directories(folder);
         ASSERT_EQ(::chown(folder.c_str(), 54321, 54321), 0);
       },
       "logind.conf.d is not owned by root"},
      {"a folder anyone may write to",
       [](auto folder, auto) {
         std::filesystem::create_directories(folder);
         ::chmod(folder.c_str(), 0777);
       },
       "logind.conf.d may be written by other users (mode 0777)"},
      {"a link in place of the folder",
       [](auto folder, auto) {
         std::filesystem::create_directories(folder.parent_path() / "elsewhere");
         std::filesystem::create_directory_symlink("elsewhere", folder);
       },
       "cannot open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root.path() / "etc");
    const auto victim = root.path() / "shadow";
    putFile(victim, "root's own");
    ::chmod(victim.c_str(), 0600);
    const mode_t umaskBefore = ::umask(022);  // reading the umask sets it
    ::umask(umaskBefore);
    c.plant(folder, victim);
    const auto run = lid({"set", "1"});
    ::umask(umaskBefore);
    EXPECT_EQ(readFile(victim), "root's own");
    EXPECT_EQ(modeOf(victim), 0600);
    if (c.refusal) {
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.errors.contains(c.refusal)) << run.errors.toStdString();
      EXPECT_FALSE(std::filesystem::exists(root.path() / "etc/systemd/elsewhere/90-vistrelo-lid.conf"));
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    EXPECT_EQ(modeOf(folder), 0755);
    EXPECT_FALSE(std::filesystem::is_symlink(dropIn));
    EXPECT_NE(readFile(dropIn).value_or("").find("[Login]\nHandleLidSwitch=ignore\n"), std::string::npos);
    EXPECT_EQ(modeOf(dropIn), 0644);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / "90-vistrelo-lid.conf.tmp")))
        << "no temporary name left";
  }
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
  qputenv("FAIL", "1");  // logind does not reload: the system's setting is made all the same
  EXPECT_TRUE(setSleepDisabled(VISTRELO_LID, true));
  EXPECT_TRUE(sleepDisabledNow(VISTRELO_LID));
  qunsetenv("FAIL");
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
