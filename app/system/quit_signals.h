#pragma once
// The session ends the app with SIGTERM (SIGHUP when its terminal goes, SIGINT on Control-C);
// each becomes an ordinary call on the UI thread, so the app quits as through its menu and
// ends its server instead of leaving it behind.

#include <QObject>

#include <functional>

namespace vistrelo {

/// Calls `quit` on the UI thread when one of those signals arrives.
void quitOnSignals(QObject* owner, std::function<void()> quit);

}  // namespace vistrelo
