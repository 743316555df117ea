#pragma once
// The system's sleep setting for closed-lid access: whether logind ignores the lid switch.
// The helper vistrelo-lid prints it as "SleepDisabled 1" or "SleepDisabled 0" and changes it
// through pkexec, which shows polkit's administrator dialog.

#include <QString>

namespace vistrelo {

/// Whether some line of the listing is exactly the words "SleepDisabled" and "1", however
/// spaces and tabs surround them.
[[nodiscard]] bool sleepDisabledIn(const QString& listing);

/// Runs the helper and reads its listing; false when it cannot run.
[[nodiscard]] bool sleepDisabledNow(const QString& helper);

/// Runs "pkexec HELPER set 0|1"; true only when it ran and the setting is as asked, so a
/// cancelled or failed authentication is false. A setting written that logind did not reload
/// (a computer without systemd) counts as made: the system's setting says so.
[[nodiscard]] bool setSleepDisabled(const QString& helper, bool on);

}  // namespace vistrelo
