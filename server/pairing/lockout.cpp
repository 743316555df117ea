#include "server/pairing/lockout.h"

#include <algorithm>

namespace vistrelo {

namespace {

double lastFailure(const Fail& fail) { return fail.ts.empty() ? 0 : fail.ts.back(); }

bool locked(const Fail& fail, double now) { return now < fail.until; }

}  // namespace

int lockoutSeconds(int failures) {
  if (failures < 2) return 0;
  return std::min(30 << std::min(failures - 2, 7), 3600);
}

Fail addFailure(const std::optional<Fail>& previous, double now) {
  Fail next;
  if (previous) {
    std::copy_if(previous->ts.begin(), previous->ts.end(), std::back_inserter(next.ts),
                 [now](double t) { return now - t < failureWindow; });
  }
  next.ts.push_back(now);
  if (next.ts.size() > historyLength) {
    next.ts.erase(next.ts.begin(), next.ts.end() - historyLength);
  }
  next.until = now + lockoutSeconds(static_cast<int>(next.ts.size()));
  return next;
}

double lockLeft(const Fails& fails, const std::string& key, double now) {
  auto found = fails.find(key);
  if (found == fails.end()) return 0;
  return std::max(found->second.until - now, 0.0);
}

bool tableFull(const Fails& fails, double now) {
  return fails.size() >= tableCap &&
         std::all_of(fails.begin(), fails.end(),
                     [now](const auto& entry) { return locked(entry.second, now); });
}

Fails capFails(Fails fails, double now) {
  std::erase_if(fails, [now](const auto& entry) {
    return !locked(entry.second, now) && !(lastFailure(entry.second) > now - failureWindow);
  });
  while (fails.size() > tableCap) {
    auto oldest = fails.end();
    for (auto it = fails.begin(); it != fails.end(); ++it) {
      if (locked(it->second, now)) continue;
      if (oldest == fails.end() || lastFailure(it->second) < lastFailure(oldest->second)) oldest = it;
    }
    if (oldest == fails.end()) break;
    fails.erase(oldest);
  }
  return fails;
}

bool recordFailure(Fails& fails, const std::string& key, double now) {
  auto found = fails.find(key);
  std::optional<Fail> previous;
  if (found != fails.end()) {
    if (locked(found->second, now)) return false;
    previous = found->second;
  }
  fails[key] = addFailure(previous, now);
  return true;
}

}  // namespace vistrelo
