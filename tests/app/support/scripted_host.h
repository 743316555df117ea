#pragma once
// Host with the scripted child as its server: the test lets out one chunk of output at a time
// and looks at Host after each.

#include <QProcess>
#include <QSignalSpy>

#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "app/host/host.h"
#include "tests/app/support/fake_services.h"
#include "tests/app/support/qt_wait.h"
#include "tests/support/temp_folder.h"

namespace vistrelo::test {

/// Host's child that runs now, or none.
[[nodiscard]] inline QProcess* runningChild(const Host& host) {
  for (auto* process : host.findChildren<QProcess*>()) {
    if (process->state() == QProcess::Running) return process;
  }
  return nullptr;
}

class ScriptedHost {
 public:
  explicit ScriptedHost(const std::vector<QByteArray>& chunks) : recorder(std::make_shared<Recorder>()) {
    writeScript(chunks);
    recorder->server = QStringLiteral(VISTRELO_SCRIPTED_CHILD);
  }

  /// Creates Host, which starts the child; whether the child runs.
  bool start() {
    host.emplace(fakeServices(recorder, folder.path()));
    QObject::connect(&*host, &Host::pairRequested, [this](const PairRequest& request) {
      events << "pair " + request.pin + " " + request.name;
    });
    QObject::connect(&*host, &Host::pairEnded, [this] { events << "end"; });
    return waitUntil([this] { return child() != nullptr; });
  }

  /// Lets out the next chunk; whether Host read it.
  bool next() {
    auto* running = child();
    if (!running) return false;
    QSignalSpy read(running, &QProcess::readyReadStandardOutput);  // after Host's own handler
    running->write("g");
    return read.wait(10000);
  }

  [[nodiscard]] QProcess* child() const { return runningChild(*host); }

  TempFolder folder;
  std::shared_ptr<Recorder> recorder;
  std::optional<Host> host;
  QStringList events;

 private:
  void writeScript(const std::vector<QByteArray>& chunks) {
    const auto script = folder.path() / "script";
    std::ofstream out(script);
    for (const auto& chunk : chunks) out << chunk.toHex().toStdString() << '\n';
    qputenv("VISTRELO_SCRIPT", QByteArray::fromStdString(script.string()));
  }
};

}  // namespace vistrelo::test
