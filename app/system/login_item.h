#pragma once
// Starting at login: an XDG autostart entry, which every freedesktop session starts.

#include <QString>

namespace vistrelo {

/// $XDG_CONFIG_HOME/autostart/vistrelo.desktop (default ~/.config/autostart).
[[nodiscard]] QString autostartFile();

/// The entry that starts this program, with the Exec line quoted as desktop entries require.
[[nodiscard]] QString autostartEntry(const QString& program);

/// Whether the entry exists and is not marked Hidden, which the autostart rules treat as deleted.
[[nodiscard]] bool loginItemEnabled(const QString& file);

/// Writes the entry, or removes it. A failure goes to the system log and nowhere else.
void setLoginItem(const QString& file, const QString& program, bool on);

}  // namespace vistrelo
