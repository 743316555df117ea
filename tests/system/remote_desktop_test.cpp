// A trusted phone sees the screen and drives the pointer: the built server on a private X server.

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/status_line.h"
#include "tests/support/unsent.h"
#include "tests/support/x_resources.h"
#include "tests/support/xvfb.h"
#include "tests/system/harness.h"

// Last: Xlib's macros (None, Status) collide with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vistrelo::test {
namespace {

const std::string token = "remote-desktop-token";

// Where the pointer is on that display, or none.
std::optional<std::pair<int, int>> pointerOn(const std::string& name) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return std::nullopt;
  Window root, child;
  int rootX, rootY, winX, winY;
  unsigned int mask;
  bool read = XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
  XCloseDisplay(display);
  if (!read) return std::nullopt;
  return std::pair{rootX, rootY};
}

// Whether the pointer gets there in time, with `nudge` run before each look.
bool pointerReaches(const std::string& display, std::pair<int, int> point, const std::function<void()>& nudge = [] {}) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    nudge();
    if (pointerOn(display) == point) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class RemoteDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display.empty());
    auto folder = home.path() / ".local/share/vistrelo";
    std::filesystem::create_directories(folder);
    putFile(folder / "trusted.json", nlohmann::json{{tHash(token), "Phone"}}.dump());
    // Under AddressSanitizer freed memory is held back for a while; a small hold keeps that
    // out of what the flood test measures.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string smallHold = ":quarantine_size_mb=1:thread_local_quarantine_size_kb=64";
    server.emplace(home.path(), ServerProcess::Options{
                                    .args = {std::to_string(port)},
                                    .environment = {{"DISPLAY", display},
                                                    {"ASAN_OPTIONS", std::string(asan ? asan : "") + smallHold}}});
    ASSERT_TRUE(server->waitUntilListening(port));
  }

  // Asks for the stream as the trusted phone.
  bool subscribe(TlsClient& viewer) {
    return viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}}));
  }

  std::optional<Response> post(TlsClient& client, const nlohmann::json& command, bool authorised = true) {
    std::map<std::string, std::string> headers;
    if (authorised) headers["Authorization"] = "Bearer " + token;
    return client.request("POST", "/input", headers, command.dump());
  }

  std::optional<Xvfb> x;
  std::string display = startHighDisplay(x);
  TempFolder home;
  std::uint16_t port = freePort();
  std::optional<ServerProcess> server;
};

// The size of the JPEG that starts at `start` in a Motion-JPEG stream's bytes, once it is all there.
std::optional<std::pair<int, int>> pictureSizeAt(const std::string& stream, std::size_t start) {
  auto end = stream.find("\xff\xd9", start);
  if (start == std::string::npos || end == std::string::npos) return std::nullopt;
  tjhandle decoder = tjInitDecompress();
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  auto jpeg = reinterpret_cast<const unsigned char*>(stream.data() + start);
  int failed = tjDecompressHeader3(decoder, jpeg, end + 2 - start, &width, &height, &subsampling, &colorspace);
  tjDestroy(decoder);
  if (failed) return std::nullopt;
  return std::pair{width, height};
}

std::optional<std::pair<int, int>> firstPictureSize(const std::string& stream) {
  return pictureSizeAt(stream, stream.find("\xff\xd8"));
}

std::optional<std::pair<int, int>> lastPictureSize(const std::string& stream) {
  auto end = stream.rfind("\xff\xd9");
  return end == std::string::npos ? std::nullopt : pictureSizeAt(stream, stream.rfind("\xff\xd8", end));
}

TEST_F(RemoteDesktop, ATrustedPhoneGetsTheLiveScreenAsMotionJpeg) {
  TlsClient viewer(port);
  ASSERT_TRUE(viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}})));
  std::string bytes;
  std::optional<std::pair<int, int>> size;
  for (int reads = 0; reads < 100 && !size; ++reads) {
    bytes += viewer.readSome(1 << 20, 200ms);
    size = firstPictureSize(bytes);
  }
  ASSERT_TRUE(size) << bytes.substr(0, 200);
  EXPECT_TRUE(bytes.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(bytes.find("multipart/x-mixed-replace"), std::string::npos);
  EXPECT_EQ(*size, std::pair(1600, 900));
}

// The stream is in points: a desktop that doubles its scale halves the picture, with no change
// of the screen's size in pixels.
TEST_F(RemoteDesktop, ADesktopScaleChangeAloneChangesTheStreamsSize) {
  TlsClient viewer(port);
  ASSERT_TRUE(viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}})));
  std::string bytes;
  for (int reads = 0; reads < 100 && !firstPictureSize(bytes); ++reads) bytes += viewer.readSome(1 << 20, 200ms);
  ASSERT_EQ(firstPictureSize(bytes), std::pair(1600, 900));

  Display* desktop = XOpenDisplay(display.c_str());
  ASSERT_TRUE(desktop);
  setXftDpi(desktop, "192");
  XCloseDisplay(desktop);
  for (int reads = 0; reads < 100 && lastPictureSize(bytes) != std::pair(800, 450); ++reads)
    bytes += viewer.readSome(1 << 20, 200ms);
  EXPECT_EQ(lastPictureSize(bytes), std::pair(800, 450));
}

TEST_F(RemoteDesktop, InputMovesTheRealPointer) {
  TlsClient phone(port);
  auto answer = post(phone, {{"t", "move"}, {"x", 0.25}, {"y", 0.5}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 204);
  EXPECT_TRUE(pointerReaches(display, {400, 450}));
}

TEST_F(RemoteDesktop, TheServerOutlivesItsXServerAndDrivesTheNextOne) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  x.reset();
  TlsClient phone(port);
  auto alone = post(phone, {{"t", "move"}, {"x", 0.5}, {"y", 0.5}});
  ASSERT_TRUE(alone);
  EXPECT_EQ(alone->status, 204);
  ASSERT_TRUE(server->waitForLine([](const std::string& line) { return line.starts_with(lines::captureStopped("")); }));

  x.emplace("1600x900x24", std::vector<std::string>{display});
  ASSERT_EQ(x->display(), display);
  // The input side opens the display again at most once a second, so keep moving until it has.
  EXPECT_TRUE(pointerReaches(display, {400, 450}, [&] { post(phone, {{"t", "move"}, {"x", 0.25}, {"y", 0.5}}); }));
  TlsClient viewer(port);
  ASSERT_TRUE(viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}})));
  std::string bytes;
  for (int reads = 0; reads < 100 && !firstPictureSize(bytes); ++reads) bytes += viewer.readSome(1 << 20, 200ms);
  EXPECT_EQ(firstPictureSize(bytes), std::pair(1600, 900));
}

// A window of fresh random pixels at every paint: each picture of it is new and hard to compress,
// as a video or a photo is.
class Noise {
 public:
  explicit Noise(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(display_, window_);
    pixels_.resize(std::size_t{width} * height);
    image_ = XCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), 24, ZPixmap, 0,
                          reinterpret_cast<char*>(pixels_.data()), width, height, 32, 0);
  }
  ~Noise() {
    image_->data = nullptr;
    XDestroyImage(image_);
    XCloseDisplay(display_);
  }

  void paint() {
    for (auto& pixel : pixels_) pixel = random_();
    put();
  }

  /// One colour all over, 0xRRGGBB.
  void fill(std::uint32_t colour) {
    std::fill(pixels_.begin(), pixels_.end(), colour);
    put();
  }

 private:
  void put() {
    XPutImage(display_, window_, DefaultGC(display_, DefaultScreen(display_)), image_, 0, 0, 0, 0, width, height);
    XSync(display_, False);
  }

  static constexpr unsigned width = 1600, height = 900;
  Display* display_;
  Window window_ = 0;
  std::vector<std::uint32_t> pixels_;
  XImage* image_ = nullptr;
  std::minstd_rand random_;
};

// A phone on a slow link falls behind by what waits for it: the server's part on its way, and
// what the kernel holds unsent. That stays a fraction of a part, however long the phone lags.
TEST_F(RemoteDesktop, AViewerThatStopsReadingHasLessThanAPartUnsent) {
  Noise noise(display);
  noise.paint();
  TlsClient viewer(port);
  ASSERT_TRUE(viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}})));
  std::string bytes;
  for (int reads = 0; reads < 100 && !firstPictureSize(bytes); ++reads) bytes += viewer.readSome(1 << 20, 200ms);
  ASSERT_TRUE(firstPictureSize(bytes));
  const auto start = bytes.find("\xff\xd8");
  const long part = static_cast<long>(bytes.find("\xff\xd9", start) - start);
  long most = 0;
  int held = 0;  // looks while the viewer's side was full and the server's held bytes for it
  for (auto deadline = std::chrono::steady_clock::now() + 20s; held < 20 && std::chrono::steady_clock::now() < deadline;) {
    noise.paint();
    auto unsent = unsentFrom(port);
    ASSERT_EQ(unsent.size(), 1u);
    most = std::max(most, unsent.front());
    held += unsent.front() > 0;
  }
  EXPECT_EQ(held, 20);
  EXPECT_LT(most, part / 2) << "a part is " << part << " bytes";
}

// The pictures of a viewer's stream, each taken whole from the bytes as they come.
class Parts {
 public:
  explicit Parts(TlsClient& viewer) : viewer_(viewer) {}

  /// The next whole picture, or none when none comes in time.
  std::optional<std::string> next(std::chrono::milliseconds timeout = 10s) {
    for (auto deadline = std::chrono::steady_clock::now() + timeout;;) {
      if (auto part = take()) return part;
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      bytes_ += viewer_.readSome(1 << 20, 200ms);
    }
  }

 private:
  std::optional<std::string> take() {
    auto length = bytes_.find("Content-Length: ");
    auto body = bytes_.find("\r\n\r\n", length);
    if (length == std::string::npos || body == std::string::npos) return std::nullopt;
    auto size = std::stoul(bytes_.substr(length + 16));
    body += 4;
    if (bytes_.size() < body + size + 2) return std::nullopt;
    auto part = bytes_.substr(body, size);
    EXPECT_EQ(bytes_.substr(body + size, 2), "\r\n");
    bytes_.erase(0, body + size + 2);
    return part;
  }

  TlsClient& viewer_;
  std::string bytes_;
};

struct Picture {
  int width = 0, height = 0;
  std::uint32_t centre = 0;  // 0xRRGGBB
};

// The whole picture decoded, or none when a decoder refuses it.
std::optional<Picture> decode(const std::string& jpeg) {
  tjhandle decoder = tjInitDecompress();
  Picture picture;
  int subsampling = 0, colorspace = 0;
  auto bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  std::vector<unsigned char> rgb;
  bool decoded = tjDecompressHeader3(decoder, bytes, jpeg.size(), &picture.width, &picture.height, &subsampling, &colorspace) == 0;
  if (decoded) {
    rgb.resize(std::size_t(picture.width) * picture.height * 3);
    decoded = tjDecompress2(decoder, bytes, jpeg.size(), rgb.data(), picture.width, 0, picture.height, TJPF_RGB, 0) == 0;
  }
  tjDestroy(decoder);
  if (!decoded) return std::nullopt;
  const auto* centre = &rgb[(std::size_t(picture.height / 2) * picture.width + picture.width / 2) * 3];
  picture.centre = std::uint32_t{centre[0]} << 16 | std::uint32_t{centre[1]} << 8 | centre[2];
  return picture;
}

bool isRed(std::uint32_t colour) { return (colour >> 16) > 200 && (colour >> 8 & 0xff) < 60 && (colour & 0xff) < 60; }

// How many parts came before the first whose centre is red, looking at most limit parts on;
// none when the stream ended or no red one came.
std::optional<int> partsBeforeRed(Parts& parts, int limit) {
  for (int before = 0; before < limit; ++before) {
    auto part = parts.next();
    if (!part) return std::nullopt;
    if (isRed(decode(*part).value_or(Picture{}).centre)) return before;
  }
  return std::nullopt;
}

// Pictures of fresh noise are the largest parts, many TLS records each: every one of them must
// reach the viewer whole and decode to the whole screen.
TEST_F(RemoteDesktop, AViewerDecodesEveryPartOfAChangingScreen) {
  Noise noise(display);
  TlsClient viewer(port);
  ASSERT_TRUE(subscribe(viewer));
  Parts parts(viewer);
  for (int i = 0; i < 10; ++i) {
    noise.paint();
    auto part = parts.next();
    ASSERT_TRUE(part) << "part " << i;
    auto picture = decode(*part);
    ASSERT_TRUE(picture) << "part " << i << " of " << part->size() << " bytes";
    EXPECT_EQ(std::pair(picture->width, picture->height), std::pair(1600, 900));
  }
}

// A phone that falls behind gets the screen as it is when it catches up, not every picture it
// missed: while it reads nothing, at most the part on its way waits for it.
TEST_F(RemoteDesktop, AViewerThatFallsBehindSkipsToTheCurrentPicture) {
  Noise noise(display);
  noise.paint();
  TlsClient viewer(port);
  ASSERT_TRUE(subscribe(viewer));
  Parts parts(viewer);
  ASSERT_TRUE(parts.next());
  int painted = 0;  // some 30 a second reach the stream, a new picture each
  for (auto until = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < until; ++painted)
    noise.paint();
  noise.fill(0xff0000);
  auto old = partsBeforeRed(parts, 1000);
  ASSERT_TRUE(old) << "the current picture never came";
  EXPECT_LE(*old, 3) << painted << " pictures painted while the viewer read nothing";
}

// Descriptors the process has open.
long openDescriptors(pid_t pid) {
  auto folder = std::filesystem::path("/proc") / std::to_string(pid) / "fd";
  return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
}

// Phones that go away in the middle of a picture, reading or not, leave nothing behind, and the
// viewer that stays goes on seeing the screen.
TEST_F(RemoteDesktop, ViewersThatVanishMidPartAreCleanedUp) {
  Noise noise(display);
  noise.paint();
  TlsClient stays(port);
  ASSERT_TRUE(subscribe(stays));
  Parts parts(stays);
  ASSERT_TRUE(parts.next());
  const long before = openDescriptors(server->pid());
  for (int i = 0; i < 8; ++i) {
    TlsClient vanishing(port);
    ASSERT_TRUE(subscribe(vanishing));
    noise.paint();
    // Half read into a part and go; the others go once the server waits for them to read.
    ASSERT_FALSE(vanishing.readSome(i % 2 ? 100'000 : 200, 5s).empty());
    ASSERT_TRUE(parts.next());
  }
  auto settled = [&] { return openDescriptors(server->pid()) == before; };
  for (auto until = std::chrono::steady_clock::now() + 10s; !settled() && std::chrono::steady_clock::now() < until;) {
    noise.paint();  // a part for every viewer, so a write finds the ones gone
    parts.next(200ms);
  }
  EXPECT_EQ(openDescriptors(server->pid()), before);
  noise.fill(0xff0000);
  // Pictures of noise still in the kernel's buffers come first: 2 to 4 of them here, 5 or more
  // on a busy machine. How few a viewer gets is AViewerThatFallsBehindSkipsToTheCurrentPicture's
  // to say.
  EXPECT_TRUE(partsBeforeRed(parts, 20)) << "the viewer that stayed never saw the screen change";
}

TEST_F(RemoteDesktop, StreamAndInputNeedATrustedToken) {
  TlsClient client(port);
  auto stream = client.request("GET", "/stream", {{"Authorization", "Bearer wrong"}});
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->status, 401);
  EXPECT_EQ(stream->body, R"({"error":"auth"})");
  auto input = post(client, {{"t", "move"}, {"x", 0}, {"y", 0}}, false);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->status, 401);
}

TEST_F(RemoteDesktop, TheLastViewerLeavingUnderTheCurtainEndsIt) {
  {
    TlsClient viewer(port);
    ASSERT_TRUE(viewer.send(requestText("GET", "/stream", {{"Authorization", "Bearer " + token}})));
    ASSERT_FALSE(viewer.readSome(12, 5s).empty());
    TlsClient phone(port);
    auto answer = post(phone, {{"t", "curtain"}, {"on", true}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 204);
    EXPECT_TRUE(server->waitForLine(lines::curtain(true)));
  }
  EXPECT_TRUE(server->waitForLine(lines::curtain(false)));
}

// The server's resident memory in bytes.
std::size_t residentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  }
  return 0;
}

// Typing is slow, so a phone that sends text faster than it is typed would fill the server's
// memory if every command were queued; past a bound it is told to come back instead.
TEST_F(RemoteDesktop, AFloodOfInputKeepsMemoryBoundedAndIsToldToComeBack) {
  ASSERT_TRUE(server->waitForLine("Capture running"));  // its buffers are in place
  TlsClient flood(port), other(port);
  ASSERT_EQ(post(flood, {{"t", "wake"}})->status, 204);
  ASSERT_EQ(other.request("GET", "/hello")->status, 200);
  const std::size_t before = residentBytes(server->pid());

  std::string batch;
  const std::string typed = nlohmann::json{{"t", "text"}, {"s", std::string(3000, 'x') + "\u20ac\u20ac"}}.dump();
  for (int i = 0; i < 16; ++i) batch += requestText("POST", "/input", {{"Authorization", "Bearer " + token}}, typed);
  std::map<int, int> answers;
  for (int round = 0; round < 1000; ++round) {  // 16000 commands of 3 KB, 48 MB in all
    ASSERT_TRUE(flood.send(batch));
    if (round % 100 == 0) {
      auto hello = other.request("GET", "/hello");  // while the flood's answers are still to come
      ASSERT_TRUE(hello);
      EXPECT_EQ(hello->status, 200);
    }
    for (int i = 0; i < 16; ++i) {
      auto answer = flood.read();
      ASSERT_TRUE(answer);
      ++answers[answer->status];
      if (answer->status == 429) {
        EXPECT_EQ(answer->body, R"({"retry":1})");
      }
    }
  }
  EXPECT_GT(answers[204], 0);
  EXPECT_GT(answers[429], 0);
  EXPECT_EQ(answers[204] + answers[429], 16000);
  // A third of the flood: the capture's buffers may come in meanwhile, the flood may not.
  EXPECT_LT(residentBytes(server->pid()), before + (16 << 20)) << "before: " << before;
}

}  // namespace
}  // namespace vistrelo::test
