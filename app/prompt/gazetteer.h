#pragma once
// Place names near a coordinate from an offline city list, so the pairing prompt can say where a
// phone is without asking any service on the network.

#include <optional>
#include <span>
#include <vector>

#include <QString>

#include "base/status_line.h"

namespace vistrelo {

struct Place {
  QString name;
  Coordinate at;
};

/// Every city of libgeonames' list (its cities of at least 15 000 people), read once.
[[nodiscard]] const std::vector<Place>& gazetteer();

/// Great-circle distance in kilometres.
[[nodiscard]] double distanceKm(Coordinate a, Coordinate b);

/// A phone farther than this from every listed city is not "near" any of them.
inline constexpr double nearKm = 50;

/// The nearest place within `withinKm`, or none.
[[nodiscard]] std::optional<Place> nearestPlace(std::span<const Place> places, Coordinate at,
                                                double withinKm = nearKm);
/// The name of the nearest place, or "unknown place".
[[nodiscard]] QString placeName(std::span<const Place> places, Coordinate at);
/// The places inside a box of latitudes (top to bottom) and longitudes (left to right).
[[nodiscard]] std::vector<Place> placesInside(std::span<const Place> places, double north, double south,
                                              double west, double east);

}  // namespace vistrelo
