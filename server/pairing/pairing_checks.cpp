#include "server/pairing/pairing_checks.h"

#include <algorithm>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "server/pairing/commitment.h"
#include "server/pairing/location.h"
#include "server/pairing/lockout.h"
#include "server/pairing/pairing_window.h"

namespace vistrelo {
namespace {

bool commits() {
  std::string key;
  for (char byte = 0; byte < 16; ++byte) key += byte;
  std::string fingerprint;
  for (int k = 0; k < 32; ++k) fingerprint += "a1";
  // The expected value was computed apart from this code, with Python's hmac module.
  return commitment("P", fingerprint, std::string(64, 'e'), 3, '4', key) ==
         "5d742e6098d7d53c677ca2582f0e3d73bea349503782c89d95d2e8580aab1f04";
}

bool schedulesLockouts() {
  const std::pair<int, int> cases[] = {{0, 0},   {1, 0},    {2, 30},   {3, 60},    {4, 120},   {5, 240},
                                       {6, 480}, {7, 960}, {8, 1920}, {9, 3600}, {10, 3600}, {50, 3600}};
  for (auto [n, seconds] : cases) {
    if (lockoutSeconds(n) != seconds) return false;
  }
  return true;
}

bool addsFailures() {
  Fail first = addFailure(std::nullopt, 1000);
  Fail second = addFailure(first, 1100);
  Fail third = addFailure(second, 1900);
  return first.until == 1000 && second.until == 1130 && third.until == 1900 && third.ts.size() == 1;
}

Fails lockedTable(int entries) {
  Fails fails;
  for (int j = 0; j < entries; ++j) fails[std::to_string(j)] = {.ts = {double(j)}, .until = 5000};
  return fails;
}

// Stale entries go, locked ones are never evicted, and the table is full only at the cap with
// every source locked.
bool capsTheTable() {
  Fails fails = lockedTable(70);
  for (int j = 66; j < 70; ++j) fails[std::to_string(j)].until = 0;
  Fails capped = capFails(fails, 1000);
  bool onlyLockedKept = capped.size() == 66;
  for (const auto& [source, fail] : capped) onlyLockedKept = onlyLockedKept && fail.until == 5000;
  Fails oneFree = lockedTable(64);
  oneFree.begin()->second.until = 900;
  return onlyLockedKept && tableFull(lockedTable(64), 1000) && !tableFull(lockedTable(63), 1000) &&
         !tableFull(oneFree, 1000);
}

// Three decimals of a latitude and longitude in range, or two hyphens for anything else.
bool parsesLocations() {
  const std::pair<const char*, const char*> cases[] = {
      {"[48.2, 16.37]", "48.200 16.370"},
      {"[-90, 180]", "-90.000 180.000"},
      {"[0.0004, -0.0006]", "0.000 -0.001"},
      {"[true, 0]", "1.000 0.000"},
      {"[91, 0]", "- -"},
      {"[0, -181]", "- -"},
      {"[48.2]", "- -"},
      {"[48.2, 16.37, 1]", "- -"},
      {"[\"48.2\", 16.37]", "- -"},
      {"\"48.2 16.37\"", "- -"},
      {"null", "- -"},
  };
  return std::ranges::all_of(cases, [](const auto& c) {
    return lines::pairFrom("10.0.0.2", parseLoc(nlohmann::json::parse(c.first))) == std::string("PAIR-FROM 10.0.0.2 ") + c.second;
  }) && lines::pairFrom("10.0.0.2", std::nullopt) == "PAIR-FROM 10.0.0.2 - -";
}

bool waitsBetweenAutomaticOpenings() {
  const double now = 10000;
  return autoOpenWait(now, 0, 0) == 0 && autoOpenWait(now, now - 10, 0) == 20 &&
         autoOpenWait(now, now - 40, now + 300) == 300;
}

}  // namespace

std::vector<Check> pairingChecks() {
  return {
      {"pairing commitment", commits},
      {"lock-out schedule", schedulesLockouts},
      {"failure history", addsFailures},
      {"failure table cap", capsTheTable},
      {"location", parsesLocations},
      {"auto-open wait", waitsBetweenAutomaticOpenings},
  };
}

}  // namespace vistrelo
