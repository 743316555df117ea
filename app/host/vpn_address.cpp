#include "app/host/vpn_address.h"

namespace vistrelo {

std::optional<QString> vpnAddressIn(const std::vector<std::uint32_t>& addresses) {
  for (const auto address : addresses) {
    if (address >> 22 == 401) {  // the top 10 bits of 100.64.0.0
      return QStringLiteral("%1.%2.%3.%4")
          .arg(address >> 24).arg((address >> 16) & 0xff).arg((address >> 8) & 0xff).arg(address & 0xff);
    }
  }
  return std::nullopt;
}

}  // namespace vistrelo
