#pragma once
// "Open Settings" for a missing permission. An X11 session has no settings page for either:
// the display's access control and its XTEST extension are the X server's, so the app opens
// a help page of its own that says what is missing and how to fix it.

#include <QString>

#include <optional>

#include "base/permissions.h"

namespace vistrelo {

/// The help page for the permission beside the app (help/) or installed under the app's prefix
/// (share/vistrelo/help/); none when neither is there.
[[nodiscard]] std::optional<QString> helpPage(Permission which, const QString& appFolder);

/// Opens the help page in the desktop's browser.
void openSettings(Permission which, const QString& appFolder);

}  // namespace vistrelo
