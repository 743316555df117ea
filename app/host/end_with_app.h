#pragma once
// The server serves the screen to paired phones only while the app that shows its state runs:
// a child of the app's is ended by the kernel when the app goes, even by kill -9 or a crash.
// The same server started from a terminal or a user service has no such tie.

#include <QProcess>

namespace vistrelo {

/// Makes the child, once started, receive SIGTERM when this process ends. The kernel ties the
/// signal to the thread that starts the child, so start it from the UI thread, which lives as
/// long as the app.
void endWithApp(QProcess& child);

}  // namespace vistrelo
