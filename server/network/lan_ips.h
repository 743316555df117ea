#pragma once
// The computer's IPv4 LAN addresses, as the phone is told them.

#include <string>
#include <vector>

namespace vistrelo {

/// One entry of the system's interface address list, reduced to what the filter looks at.
struct InterfaceAddress {
  std::string name;
  int family = 0;       // AF_INET, AF_INET6, ... or AF_UNSPEC when the entry has no address
  unsigned flags = 0;   // IFF_UP, IFF_LOOPBACK, ...
  std::string address;  // numeric text; empty when it could not be converted
  bool hasDevice =
      false;  // backed by hardware (/sys/class/net/NAME/device), not a bridge or tunnel
};

/// The addresses of up, non-loopback IPv4 entries in list order, duplicates kept; with
/// enOnly, only those of interfaces backed by a device.
[[nodiscard]] std::vector<std::string> lanIPs(const std::vector<InterfaceAddress>& entries,
                                              bool enOnly);

/// The system's interface address list, in its order; empty when it cannot be read.
[[nodiscard]] std::vector<InterfaceAddress> interfaceAddresses();

/// lanIPs of the system's list.
[[nodiscard]] std::vector<std::string> lanIPs(bool enOnly);

}  // namespace vistrelo
