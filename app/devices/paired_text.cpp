#include "app/devices/paired_text.h"

#include <QObject>

#include <cmath>

#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace vistrelo {

namespace {

struct Span {
  double value;
  URelativeDateTimeUnit unit;
};

/// The largest unit that the distance fills at least once, counted in whole units, as a
/// person would say it: 90 seconds are "1 minute ago".
Span spanOf(double seconds) {
  constexpr struct { double length; URelativeDateTimeUnit unit; } units[] = {
      {365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
      {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
      {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE},
  };
  for (const auto& unit : units)
    if (std::fabs(seconds) >= unit.length) return {std::trunc(seconds / unit.length), unit.unit};
  return {std::trunc(seconds), UDAT_REL_UNIT_SECOND};
}

}  // namespace

QString pairedText(std::optional<double> pairedAt, double now, const icu::Locale& locale) {
  const QString paired = QObject::tr("Paired");
  if (!pairedAt) return paired;
  UErrorCode status = U_ZERO_ERROR;
  icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
  if (U_FAILURE(status)) return paired;
  const Span span = spanOf(*pairedAt - now);
  icu::UnicodeString text;
  formatter.formatNumeric(span.value, span.unit, text, status);
  if (U_FAILURE(status)) return paired;
  const QString ago = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
  return QObject::tr("Paired %1").arg(ago);
}

}  // namespace vistrelo
