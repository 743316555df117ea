#pragma once
// One property of a bus object, read with a time limit: the bus's own default is 25 seconds,
// long enough to stall a grab behind a compositor that is still starting.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <string>

namespace vistrelo {

inline constexpr std::chrono::seconds busCallTimeout{5};

/// The value; throws sdbus::Error as the library's calls do, when the object does not answer.
[[nodiscard]] inline sdbus::Variant busProperty(sdbus::IProxy& object, const std::string& interface,
                                                const std::string& name,
                                                std::chrono::milliseconds timeout = busCallTimeout) {
  sdbus::Variant value;
  object.callMethod("Get")
      .onInterface("org.freedesktop.DBus.Properties")
      .withTimeout(timeout)
      .withArguments(interface, name)
      .storeResultsTo(value);
  return value;
}

}  // namespace vistrelo
