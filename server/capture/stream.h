#pragma once
// The Motion-JPEG stream: the head, one part per picture, at most one part in flight per viewer.

#include <memory>
#include <string_view>

#include "server/capture/capture.h"
#include "server/network/connection.h"

namespace vistrelo {

inline constexpr std::string_view streamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n"
    "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";

/// The wire form of one picture: its part head and its bytes.
[[nodiscard]] Part framePart(Chunk jpeg);

/// Turns the connection of an authorised GET /stream into a viewer.
void openStream(Server& server, Capture& capture, const std::shared_ptr<Conn>& conn);

/// Makes the picture the newest and offers it to every viewer.
void publishFrame(Server& server, Capture& capture, Chunk jpeg);

/// Sends the newest picture again to every idle viewer every 0.5 seconds, for good.
void startRepush(Server& server, Capture& capture);

}  // namespace vistrelo
