#pragma once
// The caption under a device: when it was paired, in the user's language.

#include <optional>

#include <QString>
#include <unicode/locid.h>

namespace vistrelo {

/// "Paired " and the time relative to `now` in full units ("Paired 5 minutes ago"), or "Paired"
/// when the pairing time is not known. Times are seconds since 1970.
[[nodiscard]] QString pairedText(std::optional<double> pairedAt, double now,
                                 const icu::Locale& locale = icu::Locale::getDefault());

}  // namespace vistrelo
