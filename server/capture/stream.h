#pragma once
// The Motion-JPEG stream: the head, one part per picture, at most one part in flight per viewer;
// its viewers, and the privacy curtain over them.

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
void openStream(Capture& capture, const std::shared_ptr<Conn>& conn);

/// Makes the picture the newest and offers it to every viewer.
void publishFrame(Capture& capture, Chunk jpeg);

/// Sends the newest picture again to every idle viewer every 0.5 seconds, for good.
void startRepush(Server& server, Capture& capture);

/// The phone switches the privacy curtain on or off: the app hears of it, and the capture leaves
/// out the curtain's windows once they are up. Runs on q.
void setCurtain(Server& server, Capture& capture, bool on);

}  // namespace vistrelo
