#pragma once
// Finding the programs the app ships with it.

#include <QString>

#include <optional>

namespace vistrelo {

/// The executable `name` beside the app's own (a build folder, or a folder unpacked anywhere),
/// else in the installed private folder libexec/vistrelo under the app's prefix.
[[nodiscard]] std::optional<QString> findProgram(const QString& name, const QString& appFolder);

}  // namespace vistrelo
