#include "app/host/vpn_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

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

std::vector<std::uint32_t> ipv4Addresses() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  std::vector<std::uint32_t> addresses;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    addresses.push_back(ntohl(ipv4->sin_addr.s_addr));
  }
  ::freeifaddrs(list);
  return addresses;
}

}  // namespace vistrelo
