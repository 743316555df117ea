// Every program says the one version of the build, the version the Debian changelog gives the
// packages; --help and --version need no display, since the manual pages are made from them
// while building.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace vistrelo::test {
namespace {

struct Program {
  const char* name;
  const char* path;
};

const Program programs[] = {
    {"vistrelo", VISTRELO_APP},
    {"vistrelo-server", VISTRELO_SERVER},
    {"vistrelo-lid", VISTRELO_LID},
    {"vistrelo-phone", VISTRELO_PHONE},
};

struct Run {
  int status = -1;
  QString output;
};

Run run(const char* path, const QString& argument) {
  QProcess process;
  auto environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  process.setProcessEnvironment(environment);
  process.start(QString::fromUtf8(path), {argument});
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

/// The version of the newest entry: the first line reads "vistrelo (VERSION) DISTRIBUTION; ...".
QString changelogVersion() {
  QFile changelog(QStringLiteral(VISTRELO_SOURCE_DIR "/debian/changelog"));
  if (!changelog.open(QIODevice::ReadOnly)) return {};
  const auto first = QRegularExpression(QStringLiteral("^vistrelo \\(([^)]+)\\) ")).match(QString::fromUtf8(changelog.readLine()));
  return first.hasMatch() ? first.captured(1) : QString();
}

TEST(Versions, EveryProgramPrintsTheVersionOfTheBuildAndOfTheChangelog) {
  EXPECT_EQ(changelogVersion(), QStringLiteral(VISTRELO_VERSION));
  for (const auto& program : programs) {
    const auto version = run(program.path, QStringLiteral("--version"));
    EXPECT_EQ(version.status, 0) << program.name;
    // The name and the version, then at most a remark in parentheses (the server names the
    // phone interface it speaks).
    const QRegularExpression line(QStringLiteral("^%1 %2( \\(.+\\))?\n$")
                                      .arg(QRegularExpression::escape(QString::fromUtf8(program.name)),
                                           QRegularExpression::escape(QStringLiteral(VISTRELO_VERSION))));
    EXPECT_TRUE(line.match(version.output).hasMatch()) << version.output.toStdString();
  }
}

TEST(Versions, EveryProgramAnswersHelpWithItsUsageAndNoDisplay) {
  for (const auto& program : programs) {
    const auto help = run(program.path, QStringLiteral("--help"));
    EXPECT_EQ(help.status, 0) << program.name;
    EXPECT_TRUE(help.output.startsWith(QStringLiteral("Usage: %1").arg(program.name))) << help.output.toStdString();
    EXPECT_TRUE(help.output.contains(QStringLiteral("--version"))) << program.name;
  }
}

}  // namespace
}  // namespace vistrelo::test
