#include "server/network/lan_ips.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>

namespace vistrelo {
namespace {

constexpr unsigned up = IFF_UP | IFF_RUNNING | IFF_MULTICAST;

TEST(LanIPs, KeepsUpIPv4AddressesInListOrderAndDeviceOnesForTheRecord) {
  const std::vector<InterfaceAddress> entries{
      {"lo", AF_INET, up | IFF_LOOPBACK, "127.0.0.1", false},
      {"enp3s0", AF_PACKET, up, "", true},
      {"enp3s0", AF_INET, up, "192.168.1.20", true},
      {"enp3s0", AF_INET6, up, "fe80::1", true},
      {"docker0", AF_INET, up, "172.17.0.1", false},
      {"wlp2s0", AF_INET, IFF_BROADCAST, "10.0.0.5", true},  // down
      {"tun0", AF_UNSPEC, up, "", false},                    // no address
      {"tailscale0", AF_INET, up, "100.64.0.7", false},
      {"eth1", AF_INET, up, "", true},  // conversion failed
      {"wlan0", AF_INET, up, "10.0.0.9", true},
      {"wlan0", AF_INET, up, "10.0.0.9", true},  // listed twice, kept twice
  };
  EXPECT_EQ(lanIPs(entries, false),
            (std::vector<std::string>{"192.168.1.20", "172.17.0.1", "100.64.0.7", "10.0.0.9",
                                      "10.0.0.9"}));
  EXPECT_EQ(lanIPs(entries, true),
            (std::vector<std::string>{"192.168.1.20", "10.0.0.9", "10.0.0.9"}));
}

TEST(LanIPs, OnlyLoopbackAndIPv6GiveNothing) {
  const std::vector<InterfaceAddress> entries{
      {"lo", AF_INET, up | IFF_LOOPBACK, "127.0.0.1", false},
      {"lo", AF_INET6, up | IFF_LOOPBACK, "::1", false},
      {"enp3s0", AF_INET6, up, "2001:db8::5", true},
  };
  EXPECT_TRUE(lanIPs(entries, false).empty());
  EXPECT_TRUE(lanIPs(entries, true).empty());
}

TEST(LanIPs, ReadsTheSystemsListWithLoopbackLeftOut) {
  const auto entries = interfaceAddresses();
  const auto loopback = std::find_if(entries.begin(), entries.end(), [](const InterfaceAddress& e) {
    return e.name == "lo" && e.family == AF_INET;
  });
  ASSERT_NE(loopback, entries.end());
  EXPECT_EQ(loopback->address, "127.0.0.1");
  EXPECT_TRUE(loopback->flags & IFF_LOOPBACK);
  EXPECT_FALSE(loopback->hasDevice);
  const auto addresses = lanIPs(false);
  EXPECT_EQ(std::count(addresses.begin(), addresses.end(), "127.0.0.1"), 0);
  EXPECT_EQ(addresses, lanIPs(entries, false));
}

}  // namespace
}  // namespace vistrelo
