// GLib's headers name members "signals", which Qt defines as a keyword: they come first.
#include <geonames.h>

#include "app/prompt/gazetteer.h"

#include <QObject>

#include <cmath>
#include <numbers>

namespace vistrelo {

const std::vector<Place>& gazetteer() {
  static const std::vector<Place> places = [] {
    std::vector<Place> all;
    const int count = geonames_get_n_cities();
    all.reserve(count);
    for (int i = 0; i < count; ++i) {
      GeonamesCity* city = geonames_get_city(i);
      all.push_back({QString::fromUtf8(geonames_city_get_name(city)),
                     {geonames_city_get_latitude(city), geonames_city_get_longitude(city)}});
      geonames_city_free(city);
    }
    return all;
  }();
  return places;
}

double distanceKm(Coordinate a, Coordinate b) {
  constexpr double earthRadiusKm = 6371.0;
  constexpr double radians = std::numbers::pi / 180;
  const double dLat = (b.lat - a.lat) * radians, dLon = (b.lon - a.lon) * radians;
  const double h = std::pow(std::sin(dLat / 2), 2) +
                   std::cos(a.lat * radians) * std::cos(b.lat * radians) * std::pow(std::sin(dLon / 2), 2);
  return 2 * earthRadiusKm * std::asin(std::sqrt(std::min(1.0, h)));
}

std::optional<Place> nearestPlace(std::span<const Place> places, Coordinate at, double withinKm) {
  std::optional<Place> nearest;
  double best = withinKm;
  for (const Place& place : places) {
    const double distance = distanceKm(place.at, at);
    if (distance <= best) {
      best = distance;
      nearest = place;
    }
  }
  return nearest;
}

QString placeName(std::span<const Place> places, Coordinate at) {
  const std::optional<Place> nearest = nearestPlace(places, at);
  return nearest ? nearest->name : QObject::tr("unknown place");
}

std::vector<Place> placesInside(std::span<const Place> places, double north, double south, double west,
                                double east) {
  std::vector<Place> inside;
  for (const Place& place : places)
    if (place.at.lat <= north && place.at.lat >= south && place.at.lon >= west && place.at.lon <= east)
      inside.push_back(place);
  return inside;
}

}  // namespace vistrelo
