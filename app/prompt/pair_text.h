#pragma once
// The words of the pairing prompt that depend on the request.

#include <optional>

#include <QString>

#include "base/status_line.h"

namespace vistrelo {

/// The code as its first three digits, two spaces and the rest: "012  345".
[[nodiscard]] QString spacedCode(const QString& code);

/// The line under the title, in three runs so that the address can be set in a monospaced face:
/// "Jo · near Vienna · " + "10.0.0.7", or "Jo · " + "10.0.0.7" + " · location not shared".
struct SourceLine {
  QString before, ip, after;
  [[nodiscard]] QString text() const { return before + ip + after; }
};
[[nodiscard]] SourceLine sourceLine(const QString& name, const QString& ip, const std::optional<Coordinate>& loc,
                                    const QString& place);

}  // namespace vistrelo
