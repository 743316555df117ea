#pragma once
// The app's log: the server's status lines, one per line, without the pairing code.

#include <QByteArray>

#include <filesystem>

namespace vistrelo {

/// Above this size the log is deleted before the next append; there is no second generation.
inline constexpr std::uintmax_t kLogLimit = 1'000'000;

/// Appends the bytes to the file (mode 0600, its folder created 0700 when missing). Failures are
/// ignored: the bytes are lost, the app goes on.
void appendLog(const std::filesystem::path& file, const QByteArray& bytes);

}  // namespace vistrelo
