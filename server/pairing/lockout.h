#pragma once
// Per-source failure history and the lock-out it earns, so a six-digit code cannot be guessed.
// Pure arithmetic over wall-clock seconds; the file side is in lock_file.h.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vistrelo {

/// The failure history of one source: recent failure times, oldest first, and its lock deadline.
struct Fail {
  std::vector<double> ts;
  double until = 0;
};

/// Source key to failure history: the whole lock-out table.
using Fails = std::map<std::string, Fail>;

inline constexpr double failureWindow = 600;  // a failure counts only while younger than this
inline constexpr std::size_t historyLength = 10;
inline constexpr std::size_t tableCap = 64;
inline constexpr double fullTablePenalty = 60;

/// Lock-out for the n-th failure within the window: 30 s doubling from the second, at most 3600 s.
[[nodiscard]] int lockoutSeconds(int failures);

/// The history after one more failure at now.
[[nodiscard]] Fail addFailure(const std::optional<Fail>& previous, double now);

/// Seconds the source is still locked, 0 when it is not.
[[nodiscard]] double lockLeft(const Fails& fails, const std::string& key, double now);

/// Whether the table is at its cap and every source in it is locked, so no room can be made.
[[nodiscard]] bool tableFull(const Fails& fails, double now);

/// The table without stale entries, then shrunk towards the cap by evicting the unlocked sources
/// that failed longest ago. Locked sources are never evicted.
[[nodiscard]] Fails capFails(Fails fails, double now);

/// Records a failure for the source unless it is locked right now; tells whether it did.
[[nodiscard]] bool recordFailure(Fails& fails, const std::string& key, double now);

}  // namespace vistrelo
