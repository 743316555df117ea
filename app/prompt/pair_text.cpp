#include "app/prompt/pair_text.h"

namespace vistrelo {

QString spacedCode(const QString& code) { return code.left(3) + QStringLiteral("  ") + code.mid(3); }

SourceLine sourceLine(const QString& name, const QString& ip, const std::optional<Coordinate>& loc,
                      const QString& place) {
  const QString dot = QStringLiteral(" \u00b7 ");
  if (loc) return {name + QStringLiteral(" \u00b7 near ") + place + dot, ip, {}};
  return {name + dot, ip, QStringLiteral(" \u00b7 location not shared")};
}

}  // namespace vistrelo
