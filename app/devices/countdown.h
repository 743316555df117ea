#pragma once
// Time left in the pairing window, which the server closes 120 seconds after it opens.

#include <QDateTime>
#include <QString>

namespace vistrelo {

inline constexpr int pairingSeconds = 120;

/// 120 minus the whole seconds since `start` (fractions dropped), never below 0.
[[nodiscard]] int secondsLeft(const QDateTime& start, const QDateTime& now);
/// "m:ss": minutes without a leading zero, seconds always two digits (2:00, 0:59, 0:00).
[[nodiscard]] QString countdownText(int seconds);

}  // namespace vistrelo
