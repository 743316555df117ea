#pragma once
// The app's log: the server's status lines, one per line, without the pairing code.

#include <QByteArray>

#include <filesystem>

namespace vistrelo {

/// Above this size the log becomes the previous one (the file's name + ".1") before the next
/// append, replacing an older previous one: at most twice this size on disk, and what led up to
/// a problem is still there right after the log turned over.
inline constexpr std::uintmax_t logLimit = 1'000'000;

/// Appends the bytes to the file (mode 0600, its folder created 0700 when missing). Failures are
/// ignored: the bytes are lost, the app goes on.
void appendLog(const std::filesystem::path& file, const QByteArray& bytes);

}  // namespace vistrelo
