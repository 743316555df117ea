#pragma once
// The Motion-JPEG stream: the head, one part per picture, at most one part in flight per viewer;
// its viewers, and the privacy curtain over them.

#include <chrono>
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

/// How long new pictures stay held after the hold ends: the app takes its prompt off the screen
/// only once it reads the line that ends the pairing.
inline constexpr auto holdSettle = std::chrono::milliseconds(1000);

/// Makes the picture the newest and offers it to every viewer, unless pictures are held.
void publishFrame(Capture& capture, Chunk jpeg);

/// Sends the newest picture again to every idle viewer every 0.5 seconds, for good.
void startRepush(Server& server, Capture& capture);

/// Holds the picture: from now on the viewers get the newest picture from before, re-sent as
/// usual, until holdSettle after the hold is released. For a grab that cannot leave out the
/// app's windows, held while the pairing prompt shows its code. Runs on q.
void holdPictures(Server& server, Capture& capture, bool on);

/// The phone switches the privacy curtain on or off: the app hears of it, and the capture leaves
/// out the curtain's windows once they are up. Runs on q.
void setCurtain(Server& server, Capture& capture, bool on);

}  // namespace vistrelo
