#include "app/prompt/gazetteer.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

TEST(Gazetteer, NamesTheNearestCityOfTheRealList) {
  EXPECT_EQ(placeName(gazetteer(), {48.2, 16.37}).toStdString(), "Vienna");
  EXPECT_EQ(placeName(gazetteer(), {51.5072, -0.1276}).toStdString(), "London");
}

TEST(Gazetteer, FarFromEveryCityIsAnUnknownPlace) {
  EXPECT_EQ(placeName(gazetteer(), {0, -140}).toStdString(), "unknown place");  // the open Pacific
}

TEST(Gazetteer, NearestWithinTheDistanceOnly) {
  const std::vector<Place> places{{"A", {10, 10}}, {"B", {10.1, 10}}, {"C", {12, 10}}};
  EXPECT_EQ(nearestPlace(places, {10.08, 10})->name, "B");
  EXPECT_FALSE(nearestPlace(places, {11, 10}, 50).has_value());  // about 100 km from A, B and C
  EXPECT_EQ(nearestPlace(places, {11, 10}, 150)->name, "B");
}

TEST(Gazetteer, DistancesAreGreatCircles) {
  EXPECT_NEAR(distanceKm({48.2085, 16.3721}, {47.0707, 15.4395}), 145, 2);  // Vienna to Graz
  EXPECT_NEAR(distanceKm({0, 179.5}, {0, -179.5}), 111, 1);                  // across the date line
}

TEST(Gazetteer, PlacesInsideABox) {
  const std::vector<Place> places{{"In", {48.2, 16.37}}, {"North", {48.3, 16.37}}, {"East", {48.2, 16.5}}};
  const auto inside = placesInside(places, 48.25, 48.15, 16.3, 16.4);
  ASSERT_EQ(inside.size(), 1u);
  EXPECT_EQ(inside[0].name, "In");
}

}  // namespace
}  // namespace vistrelo
