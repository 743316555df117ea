// A whole pairing through the app: the phone tool asks the real server, the prompt shows the
// code, the test reads it off the prompt and types it into the tool, the phone appears in the
// panel, and switching it off there locks it out.

#include <gtest/gtest.h>
#include <QProcess>
#include <QTest>

#include "app/host/host.h"
#include "app/panel/device_row.h"
#include "app/panel/panel.h"
#include "app/platform/x11/x11_stacking.h"
#include "app/prompt/gazetteer.h"
#include "app/prompt/pair_prompt.h"
#include "app/prompt/tile_loader.h"
#include "app/widgets/toggle_switch.h"
#include "tests/app/support/host_driver.h"
#include "tests/app/support/tile_server.h"
#include "tests/app/support/ui.h"
#include "tests/system/harness.h"

namespace vistrelo {
namespace {

/// The phone tool against the app's server; its exit code, or -1 when it did not end in time.
int phone(const QStringList& arguments, const QProcessEnvironment& environment) {
  QProcess tool;
  tool.setProcessEnvironment(environment);
  tool.start(QStringLiteral(VISTRELO_PHONE), arguments);
  tool.closeWriteChannel();
  test::waitUntil([&] { return tool.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
  return tool.state() == QProcess::NotRunning && tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(Pairing, ThroughThePromptThenBlockedFromThePanel) {
  const auto port = QString::number(test::freePort());
  test::HostDriver drive({.server = QStringLiteral(VISTRELO_SERVER), .settings = {{QStringLiteral("port"), port}}});
  Host& host = drive.host();
  ASSERT_TRUE(test::waitUntil([&] { return !host.address().isEmpty(); }, std::chrono::seconds(60))) << host.status().toStdString();
  test::TileServer tileServer;
  TileLoader tiles({tileServer.pattern(), QStringLiteral("© Test Tiles")}, QString::fromStdString((drive.folder.path() / "tiles").string()));
  X11Stacking stacking;
  PairPrompt prompt(host, stacking, tiles, gazetteer());
  Panel panel(host, prompt);
  panel.popUp({});
  const QString server = QStringLiteral("127.0.0.1:") + port;

  // The phone keeps its token in a folder of the test's.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString((drive.folder.path() / "phone").string()));
  QProcess tool;
  tool.setProcessEnvironment(environment);
  tool.start(QStringLiteral(VISTRELO_PHONE), {QStringLiteral("pair"), server, QStringLiteral("--name"),
                                              QStringLiteral("Test Phone"), QStringLiteral("--loc"), QStringLiteral("48.2,16.37")});
  ASSERT_TRUE(test::waitUntil([&] { return prompt.card() != nullptr; }, std::chrono::seconds(60)));
  PairCard* card = prompt.card();
  EXPECT_TRUE(test::waitUntil([&] { return card->sourceText().startsWith(QStringLiteral("Test Phone \u00b7 near Vienna \u00b7 ")); }));
  const QString code = card->codeText().remove(QLatin1Char(' '));
  ASSERT_EQ(code.size(), 6);
  tool.write(code.toLatin1() + "\n");
  tool.closeWriteChannel();
  ASSERT_TRUE(test::waitUntil([&] { return tool.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAll().toStdString();
  EXPECT_TRUE(test::waitUntil([&] { return prompt.card() == nullptr; }));

  // In the panel: allowed, with the time it paired.
  ASSERT_TRUE(test::waitUntil([&] { return host.devices().size() == 1; }));
  const Device device = host.devices().first();
  EXPECT_EQ(device.name, QStringLiteral("Test Phone"));
  EXPECT_TRUE(device.allowed);
  ASSERT_TRUE(test::waitUntil([&] { return panel.findChild<ToggleSwitch*>("allow:" + device.id) != nullptr; }));
  EXPECT_TRUE(panel.findChild<ToggleSwitch*>("allow:" + device.id)->isChecked());
  const QStringList captions = test::labelTexts(panel);
  EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [](const QString& text) {
    return text.startsWith(QStringLiteral("Paired ")) && text.endsWith(QStringLiteral(" ago"));
  })) << captions.join(QStringLiteral(" | ")).toStdString();
  // A command that needs the token (the greeting does not).
  const QStringList command{QStringLiteral("input"), server, QStringLiteral(R"({"t":"move","x":0.5,"y":0.5})")};
  EXPECT_EQ(phone(command, environment), 0);

  // Switched off: the server started after it no longer takes the phone's token.
  QProcess* before = drive.child();
  QTest::mouseClick(panel.findChild<ToggleSwitch*>("allow:" + device.id), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return drive.child() && drive.child() != before; }, std::chrono::seconds(30)));
  ASSERT_TRUE(test::waitUntil([&] { return !host.address().isEmpty(); }, std::chrono::seconds(60)));
  EXPECT_NE(phone(command, environment), 0);
}

}  // namespace
}  // namespace vistrelo
