#pragma once
// Pairing as a phone does it: start a session, then prove the code digit by digit and check at
// each digit that the computer was committed to the same one.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tools/phone/https_client.h"
#include "tools/phone/phone_config.h"

namespace vistrelo::phone {

/// What the phone tells the computer about itself.
struct Introduction {
  std::string name;
  std::optional<std::pair<double, double>> location;
};

/// A pairing's outcome: the pin to remember, or why there is none.
struct Paired {
  std::optional<Pin> pin;
  std::string error;
};

/// Whether the text is a code the computer can show: exactly six decimal digits.
[[nodiscard]] bool isCode(std::string_view code);

/// Pairs with the server. askCode is called once the computer shows its code; a new connection
/// is opened after it, since typing may outlast the server's idle deadline, and must show the
/// same certificate.
[[nodiscard]] Paired pair(const Endpoint& endpoint, const Introduction& introduction,
                          const std::function<std::string()>& askCode);

}  // namespace vistrelo::phone
