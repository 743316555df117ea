#pragma once
// What the panel's header says about the server, and the colour of its dot.

#include <QString>

#include "app/widgets/look.h"

namespace vistrelo {

struct HeaderStatus {
  Tint dot;
  QString text;     // the words
  QString address;  // set in a monospaced face after the words, when running
};

/// First match wins: failed ("Error: " once, then the status), a permission missing, running on
/// the address, else starting.
[[nodiscard]] HeaderStatus headerStatus(bool failed, bool permissionMissing, const QString& address,
                                        const QString& status);

/// The pairing row while the window is open: "Waiting for your iPhone… (1:59)".
[[nodiscard]] QString waitingText(int secondsLeft);

}  // namespace vistrelo
