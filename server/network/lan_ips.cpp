#include "server/network/lan_ips.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vistrelo {
namespace {

std::string numericAddress(const sockaddr_in* address) {
  char text[INET_ADDRSTRLEN] = {};
  if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) return {};
  return text;
}

bool backedByDevice(const char* name) {
  const std::string path = std::string("/sys/class/net/") + name + "/device";
  return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace

std::vector<std::string> lanIPs(const std::vector<InterfaceAddress>& entries, bool enOnly) {
  std::vector<std::string> addresses;
  for (const auto& e : entries) {
    if (e.family != AF_INET || e.address.empty()) continue;
    if (enOnly && !e.hasDevice) continue;
    if (!(e.flags & IFF_UP) || (e.flags & IFF_LOOPBACK)) continue;
    addresses.push_back(e.address);
  }
  return addresses;
}

std::vector<InterfaceAddress> interfaceAddresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::vector<InterfaceAddress> entries;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    InterfaceAddress entry{i->ifa_name,
                           i->ifa_addr ? i->ifa_addr->sa_family : AF_UNSPEC,
                           i->ifa_flags,
                           {},
                           backedByDevice(i->ifa_name)};
    if (entry.family == AF_INET) {
      entry.address = numericAddress(reinterpret_cast<const sockaddr_in*>(i->ifa_addr));
    }
    entries.push_back(std::move(entry));
  }
  freeifaddrs(list);
  return entries;
}

std::vector<std::string> lanIPs(bool enOnly) { return lanIPs(interfaceAddresses(), enOnly); }

}  // namespace vistrelo
