#pragma once
// lockout.json: the lock-out table kept across restarts, so restarting never shortens a lock.

#include <optional>
#include <string>
#include <string_view>

#include "base/data_folder.h"
#include "server/pairing/lockout.h"

namespace vistrelo {

/// The table as compact JSON: source key to {"ts": [...], "until": ...}.
[[nodiscard]] std::string encodeLock(const Fails& fails);

/// The table from its JSON text; none when the text is not an object whose every entry has both
/// members of their types. The parser refuses numbers that overflow, so all values are finite.
[[nodiscard]] std::optional<Fails> decodeLock(std::string_view text);

/// The table in the folder's lockout.json, or none when it is missing or unreadable.
[[nodiscard]] std::optional<Fails> loadLock(const DataFolder& folder);

/// Prunes the table with capFails in memory, then replaces lockout.json with it. A failed write
/// leaves the old file.
void saveLock(const DataFolder& folder, Fails& fails, double now);

}  // namespace vistrelo
