// The built server in a headless GNOME session, started as a user's session would start it:
// it serves the compositor's screen cast and drives the compositor's input. Runs under
// scripts/gnome-session.sh, which provides the session.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/status_line.h"
#include "tests/support/recorded_child.h"
#include "tests/system/harness.h"

namespace vistrelo::test {
namespace {

const std::string token = "gnome-session-token";

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  [[nodiscard]] const unsigned char* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// The area where two pictures of one size differ clearly, as x, y, width, height.
std::optional<std::array<int, 4>> changedArea(const Picture& a, const Picture& b) {
  int left = a.width, top = a.height, right = -1, bottom = -1;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      bool differs = false;
      for (int c = 0; c < 3; ++c) differs = differs || std::abs(a.at(x, y)[c] - b.at(x, y)[c]) > 48;
      if (!differs) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return std::array{left, top, right - left + 1, bottom - top + 1};
}

// Reads a Motion-JPEG stream and decodes its pictures.
class StreamReader {
 public:
  StreamReader(std::uint16_t port) : client_(port) {
    client_.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}}));
  }

  /// The next whole picture, or none when none comes in time.
  std::optional<Picture> next(std::chrono::milliseconds timeout = 10s) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout; std::chrono::steady_clock::now() < deadline;) {
      auto start = bytes_.find("\xff\xd8");
      auto end = start == std::string::npos ? start : bytes_.find("\xff\xd9", start);
      if (end != std::string::npos) {
        auto picture = decode(std::string_view(bytes_).substr(start, end + 2 - start));
        bytes_.erase(0, end + 2);
        return picture;
      }
      bytes_ += client_.readSome(1 << 20, 200ms);
    }
    return std::nullopt;
  }

 private:
  static std::optional<Picture> decode(std::string_view jpeg) {
    tjhandle decoder = tjInitDecompress();
    Picture picture;
    int subsampling = 0, colorspace = 0;
    auto bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    bool read = tjDecompressHeader3(decoder, bytes, jpeg.size(), &picture.width, &picture.height, &subsampling, &colorspace) == 0;
    if (read) {
      picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
      read = tjDecompress2(decoder, bytes, jpeg.size(), picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(decoder);
    if (!read) return std::nullopt;
    return picture;
  }

  TlsClient client_;
  std::string bytes_;
};

class GnomeSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("WAYLAND_DISPLAY")) << "run under scripts/gnome-session.sh";
    auto data = home.path() / ".local/share";
    std::filesystem::create_directories(data / "vistrelo");
    std::ofstream(data / "vistrelo/trusted.json") << nlohmann::json{{tHash(token), "Phone"}}.dump();
    // Nothing taken away from the session's environment: the server finds its desktop itself.
    server.emplace(home.path(), ServerProcess::Options{.args = {std::to_string(port)},
                                                       .environment = {{"XDG_DATA_HOME", data.string()}},
                                                       .unset = {}});
    ASSERT_TRUE(server->waitUntilListening(port));
  }

  std::optional<Response> post(TlsClient& client, const nlohmann::json& command) {
    return client.request("POST", "/input", {{"Authorization", "Bearer " + token}}, command.dump());
  }

  TempFolder home;
  std::uint16_t port = freePort();
  std::optional<ServerProcess> server;
};

TEST_F(GnomeSession, TheServerStreamsTheMonitorWithWhatAClientDraws) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  StreamReader viewer(port);
  auto before = viewer.next();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->width, 1600);
  EXPECT_EQ(before->height, 900);

  RecordedChild drawing({"weston-simple-shm"});
  ASSERT_TRUE(drawing.started());
  // The pattern moves, so two pictures with the client on screen differ where it is.
  std::optional<std::array<int, 4>> area;
  for (int tries = 0; tries < 100 && !area; ++tries) {
    auto picture = viewer.next();
    ASSERT_TRUE(picture);
    area = changedArea(*before, *picture);
  }
  ASSERT_TRUE(area) << "no picture showed the client";
  // The client's window is 250 pixels square, its pattern a little less.
  auto [x, y, width, height] = *area;
  EXPECT_GT(width, 100);
  EXPECT_GT(height, 100);
  EXPECT_LE(width, 250);
  EXPECT_LE(height, 250);
  auto later = viewer.next();
  ASSERT_TRUE(later);
  auto moved = changedArea(*before, *later);
  ASSERT_TRUE(moved);
  EXPECT_GE((*moved)[0], x - 50);
  EXPECT_LE((*moved)[0] + (*moved)[2], x + 250);

  // Once it ends the screen is still; the compositor sends nothing, and viewers still get the
  // picture again and again.
  drawing.end();
  for (int pictures = 0; pictures < 4; ++pictures) ASSERT_TRUE(viewer.next(3s)) << "picture " << pictures;
}

}  // namespace
}  // namespace vistrelo::test
