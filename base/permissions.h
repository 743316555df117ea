#pragma once
// What a desktop session lets the server do, as the server's back end finds it and the app shows it.

#include <string>

namespace vistrelo {

/// Whether this session lets the server see the screen and send input.
struct Permissions {
  bool screen = false;
  bool input = false;
  std::string screenCause, inputCause;  // why each is missing, for a person; empty when it is not
};

/// One of the two, as the app points the person to the way of granting it.
enum class Permission { Screen, Input };

}  // namespace vistrelo
