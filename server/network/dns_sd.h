#pragma once
// Advertising the server over DNS-SD, so phones on the network can find it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vistrelo {

/// TXT record entries, key and value, in the order they are published.
using TxtRecord = std::vector<std::pair<std::string, std::string>>;

/// A published service; it stays on the network for as long as this object lives.
class Advertisement {
 public:
  virtual ~Advertisement() = default;
};

/// Publishes an instance of type ("_name._tcp") on port in the default domain; an empty name
/// stands for the responder's host name. Without an mDNS responder nothing is published, and
/// the service appears once one starts; waiting is called, on another thread, each time the
/// advertisement begins to wait for one.
[[nodiscard]] std::unique_ptr<Advertisement> advertise(std::string name, std::string type,
                                                       std::uint16_t port, const TxtRecord& txt,
                                                       std::function<void()> waiting = {});

}  // namespace vistrelo
