#pragma once
// Who holds a TCP port, so the panel can say why the server could not listen.

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vistrelo {

/// Who listens on the TCP port on this computer, from /proc: none when nobody does, else the
/// program's name, empty when the system does not say (a process of another user's).
[[nodiscard]] std::optional<QString> portUser(std::uint16_t port);

/// The inodes of the sockets that listen on the port, from a /proc/net/tcp or tcp6 table.
[[nodiscard]] std::vector<unsigned long> listeningSockets(std::string_view table, std::uint16_t port);

}  // namespace vistrelo
