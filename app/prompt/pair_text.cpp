#include "app/prompt/pair_text.h"

#include <QObject>

namespace vistrelo {

QString spacedCode(const QString& code) { return code.left(3) + QStringLiteral("  ") + code.mid(3); }

SourceLine sourceLine(const QString& name, const QString& ip, const std::optional<Coordinate>& loc,
                      const QString& place) {
  if (loc) return {QObject::tr("%1 \u00b7 near %2 \u00b7 ").arg(name, place), ip, {}};
  return {name + QStringLiteral(" \u00b7 "), ip, QObject::tr(" \u00b7 location not shared")};
}

}  // namespace vistrelo
