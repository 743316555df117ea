#pragma once
// What a desktop session lets the server do, as the server's back end finds it and the app shows it.

#include <string>

#include "base/result.h"

namespace vistrelo {

/// Whether this session lets the server see the screen and send input; each missing one carries
/// the note that says so and why, for a person.
struct Permissions {
  Result<void> screen;
  Result<void> input;
};

/// One of the two, as the app points the person to the way of granting it.
enum class Permission { Screen, Input };

/// The permission is missing for that cause.
[[nodiscard]] Unexpected<Problem> notGranted(Permission which, std::string cause);

/// Both are missing for the same cause, as where no desktop can be reached at all.
[[nodiscard]] Permissions neitherGranted(const std::string& cause);

}  // namespace vistrelo
