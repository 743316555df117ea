// The built server in a headless GNOME session, started as a user's session would start it:
// it serves the compositor's screen cast and drives the compositor's input. Runs under
// scripts/gnome-session.sh, which provides the session.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>
#include <sdbus-c++/sdbus-c++.h>

#include "base/crypto.h"
#include "base/status_line.h"
#include "server/backend/gnome/idle_inhibit.h"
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

// The smallest rectangle around the pixels where marked holds, as x, y, width, height; none when
// it holds nowhere.
std::optional<std::array<int, 4>> around(const Picture& picture, const std::function<bool(const unsigned char* rgb, int x, int y)>& marked) {
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (!marked(picture.at(x, y), x, y)) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  return std::array{left, top, right - left + 1, bottom - top + 1};
}

// The area where two pictures of one size differ clearly, as x, y, width, height.
std::optional<std::array<int, 4>> changedArea(const Picture& a, const Picture& b) {
  return around(a, [&b](const unsigned char* rgb, int x, int y) {
    bool differs = false;
    for (int c = 0; c < 3; ++c) differs = differs || std::abs(rgb[c] - b.at(x, y)[c]) > 48;
    return differs;
  });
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

// The area where the stream's pictures come to differ from before by more than `least` pixels
// each way, as a new window does by 100; none when no picture of the next hundred does.
std::optional<std::array<int, 4>> awaitChange(StreamReader& viewer, const Picture& before, int least = 100) {
  auto large = [least](const std::optional<std::array<int, 4>>& area) {
    return area && (*area)[2] > least && (*area)[3] > least;
  };
  std::optional<std::array<int, 4>> area;
  for (int tries = 0; tries < 100 && !large(area); ++tries) {
    auto picture = viewer.next();
    if (!picture) return std::nullopt;
    area = changedArea(before, *picture);
  }
  if (!large(area)) return std::nullopt;
  return area;
}

// The first picture within the time given that shows what is asked for; none when none does. A
// clock, not a count of pictures: a busy machine's pictures come many to the change.
std::optional<Picture> awaitPicture(StreamReader& viewer, const std::function<bool(const Picture&)>& shows,
                                    std::chrono::seconds within = 20s) {
  for (auto deadline = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < deadline;) {
    auto picture = viewer.next();
    if (!picture) return std::nullopt;
    if (shows(*picture)) return picture;
  }
  return std::nullopt;
}

// A second remote-desktop session of the compositor on a bus connection of its own: as far as
// the server can tell, a person at the computer with a mouse, and a program of theirs that copies
// to the clipboard and pastes from it.
class LocalHand {
 public:
  LocalHand() : bus_(sdbus::createSessionBusConnection()) {
    auto manager = sdbus::createProxy(*bus_, "org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop");
    sdbus::ObjectPath path;
    manager->callMethod("CreateSession").onInterface("org.gnome.Mutter.RemoteDesktop").storeResultsTo(path);
    session_ = sdbus::createProxy(*bus_, "org.gnome.Mutter.RemoteDesktop", path);
    session_->uponSignal("SelectionTransfer").onInterface(interface).call([this](const std::string&, std::uint32_t serial) {
      transfer(serial);
    });
    session_->finishRegistration();
    bus_->enterEventLoopAsync();
    ask("Start");
    ask("EnableClipboard", Properties{});
  }
  ~LocalHand() { bus_->leaveEventLoop(); }

  void moveBy(double dx, double dy) { ask("NotifyPointerMotionRelative", dx, dy); }

  /// Copies bytes of one type to the clipboard, served by this session until another program
  /// copies.
  void copy(const std::string& type, std::string bytes) {
    {
      std::lock_guard lock(mutex_);
      copied_ = std::move(bytes);
    }
    ASSERT_TRUE(ask("SetSelection", Properties{{"mime-types", sdbus::Variant(std::vector<std::string>{type})}}));
  }

  /// Leaves nothing on the clipboard: the compositor drops its copy of the text before once
  /// something without text is copied, and offers nothing once that owner lets go.
  void clear() {
    std::vector<std::string> noText{"application/x-nothing"};
    ASSERT_TRUE(ask("SetSelection", Properties{{"mime-types", sdbus::Variant(noText)}}));
    ASSERT_TRUE(ask("SetSelection", Properties{}));
  }

  /// What the clipboard holds of a type, as a paste would get it; none when nothing is offered.
  std::optional<std::string> pasted(const std::string& type) {
    auto pipe = std::make_shared<std::promise<std::optional<sdbus::UnixFd>>>();
    auto answered = pipe->get_future();
    session_->callMethodAsync("SelectionRead").onInterface(interface).withArguments(type).uponReplyInvoke(
        [pipe](const sdbus::Error* error, sdbus::UnixFd fd) { pipe->set_value(error ? std::nullopt : std::optional(fd)); });
    if (answered.wait_for(5s) != std::future_status::ready) return std::nullopt;
    auto fd = answered.get();
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd readable{.fd = fd->get(), .events = POLLIN, .revents = 0};
      if (::poll(&readable, 1, 5000) <= 0) return std::nullopt;
      auto got = ::read(fd->get(), buffer, sizeof buffer);
      if (got < 0 && errno == EAGAIN) continue;
      if (got <= 0) return got == 0 ? std::optional(text) : std::nullopt;
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  using Properties = std::map<std::string, sdbus::Variant>;
  static constexpr const char* interface = "org.gnome.Mutter.RemoteDesktop.Session";

  // Calls a method of the session and waits for the answer, read on the bus thread, which alone
  // reads the connection; whether it was taken.
  template <typename... Arguments>
  bool ask(const char* method, Arguments... arguments) {
    auto answer = std::make_shared<std::promise<bool>>();
    auto answered = answer->get_future();
    session_->callMethodAsync(method).onInterface(interface).withArguments(arguments...).uponReplyInvoke(
        [answer](const sdbus::Error* error) { answer->set_value(!error); });
    return answered.wait_for(5s) == std::future_status::ready && answered.get();
  }

  void transfer(std::uint32_t serial) {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      text = copied_;
    }
    sdbus::UnixFd pipe;
    session_->callMethod("SelectionWrite").onInterface(interface).withArguments(serial).storeResultsTo(pipe);
    bool written = ::write(pipe.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
    session_->callMethod("SelectionWriteDone").onInterface(interface).withArguments(serial, written).dontExpectReply();
  }

  std::unique_ptr<sdbus::IConnection> bus_;
  std::unique_ptr<sdbus::IProxy> session_;
  std::mutex mutex_;
  std::string copied_;
};

// A stand-in for GNOME's session manager on the session bus, which headless mutter runs
// without: it answers Inhibit and Uninhibit, and notes them and each caller that leaves the bus,
// as the real one, which drops the inhibits of a caller that left.
class StandInSessionManager {
 public:
  struct Inhibit {
    std::string caller;
    std::string app;
    std::string reason;
    std::uint32_t flags;
    std::uint32_t cookie;
  };

  StandInSessionManager() : bus_(sdbus::createSessionBusConnection(name)) {
    object_ = sdbus::createObject(*bus_, "/org/gnome/SessionManager");
    object_->registerMethod("Inhibit")
        .onInterface(name)
        .implementedAs([this](const std::string& app, std::uint32_t, const std::string& reason, std::uint32_t flags) {
          std::lock_guard lock(mutex_);
          auto cookie = nextCookie_++;
          inhibits_.push_back({object_->getCurrentlyProcessedMessage()->getSender(), app, reason, flags, cookie});
          changed_.notify_all();
          return cookie;
        });
    object_->registerMethod("Uninhibit").onInterface(name).implementedAs([this](std::uint32_t cookie) {
      std::lock_guard lock(mutex_);
      uninhibits_.push_back(cookie);
      changed_.notify_all();
    });
    object_->finishRegistration();
    busDaemon_ = sdbus::createProxy(*bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    busDaemon_->uponSignal("NameOwnerChanged")
        .onInterface("org.freedesktop.DBus")
        .call([this](const std::string& left, const std::string&, const std::string& owner) {
          if (!owner.empty()) return;
          std::lock_guard lock(mutex_);
          gone_.push_back(left);
          changed_.notify_all();
        });
    busDaemon_->finishRegistration();
    bus_->enterEventLoopAsync();
  }
  // The name is let go of before the connection closes, which the bus learns of only later: a
  // stand-in that comes next may take it at once.
  ~StandInSessionManager() {
    bus_->leaveEventLoop();
    bus_->releaseName(name);
  }

  /// The inhibits so far, once holds is true of them; none when it is not within 10 seconds.
  std::optional<std::vector<Inhibit>> inhibits(const std::function<bool(const std::vector<Inhibit>&)>& holds) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, 10s, [&] { return holds(inhibits_); })) return std::nullopt;
    return inhibits_;
  }
  bool awaitUninhibit(std::uint32_t cookie) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return std::ranges::count(uninhibits_, cookie) > 0; });
  }
  bool awaitGone(const std::string& caller) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return std::ranges::count(gone_, caller) > 0; });
  }

  static constexpr const char* name = "org.gnome.SessionManager";

 private:
  std::unique_ptr<sdbus::IConnection> bus_;
  std::unique_ptr<sdbus::IObject> object_;
  std::unique_ptr<sdbus::IProxy> busDaemon_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Inhibit> inhibits_;
  std::vector<std::uint32_t> uninhibits_;
  std::vector<std::string> gone_;
  std::uint32_t nextCookie_ = 41;
};

// Why the screensaver is not held off where no session manager runs.
const std::string noSessionManager =
    "GNOME's session manager is not on the session bus, so the screen may blank and lock while a phone watches it";

// Idleness held off: the flag the session manager reads as "do not mark the session idle".
constexpr std::uint32_t idleFlag = 8;

bool oneIdleInhibit(const std::vector<StandInSessionManager::Inhibit>& inhibits) {
  return inhibits.size() == 1 && inhibits[0].flags == idleFlag;
}

class GnomeSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::getenv("WAYLAND_DISPLAY")) << "run under scripts/gnome-session.sh";
    auto data = home.path() / ".local/share";
    std::filesystem::create_directories(data / "vistrelo");
    std::ofstream(data / "vistrelo/trusted.json") << nlohmann::json{{tHash(token), "Phone"}}.dump();
    // Nothing taken away from the session's environment: the server finds its desktop itself.
    environment["XDG_DATA_HOME"] = data.string();
    server.emplace(home.path(), ServerProcess::Options{.args = {std::to_string(port)}, .environment = environment, .unset = unset});
    ASSERT_TRUE(server->waitUntilListening(port));
  }

  std::optional<Response> post(TlsClient& client, const nlohmann::json& command) {
    return client.request("POST", "/input", {{"Authorization", "Bearer " + token}}, command.dump());
  }

  TempFolder home;
  std::uint16_t port = freePort();
  std::map<std::string, std::string> environment;  // the server's, besides the session's own
  std::optional<ServerProcess> server;
  std::vector<std::string> unset;  // of the session's environment; nothing unless a suite says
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
  // The client's window is 250 pixels square, its pattern a little less; a pixel or two may
  // change elsewhere (the pointer coming into being).
  auto area = awaitChange(viewer, *before);
  ASSERT_TRUE(area) << "no picture showed the client";
  auto [x, y, width, height] = *area;
  // Decoding blurs the edges by a pixel or two.
  EXPECT_LE(width, 260);
  EXPECT_LE(height, 260);
  auto later = viewer.next();
  ASSERT_TRUE(later);
  auto moved = changedArea(*before, *later);
  ASSERT_TRUE(moved);
  EXPECT_GE((*moved)[0], x - 50);
  EXPECT_LE((*moved)[0] + (*moved)[2], x + 260);

  // Once it ends the screen is still; the compositor sends nothing, and viewers still get the
  // picture again and again.
  drawing.end();
  for (int pictures = 0; pictures < 4; ++pictures) ASSERT_TRUE(viewer.next(3s)) << "picture " << pictures;
}

// wev's window records the input it gets; the pointer is moved onto it until it says so.
class GnomeInput : public GnomeSession {
 protected:
  void SetUp() override {
    GnomeSession::SetUp();
    ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
    findRecorder();
  }

  void findRecorder() {
    phone.emplace(port);
    ASSERT_TRUE(recorder.started());
    ASSERT_TRUE(saw("wl_keyboard] enter"));
    // The compositor places the window where it likes, maybe under the pointer: the pointer
    // looks for it row by row until a move of ours shows there, and the first point on it, near
    // its top-left corner, is where the tests act.
    std::optional<std::size_t> moved;
    for (int tries = 0; tries < 49 && !moved; ++tries) {
      home = {0.05 + tries % 7 * 0.13, 0.05 + tries / 7 * 0.13};
      auto mark = recorder.lines().size();
      ASSERT_TRUE(send(at("move", 0, 0)));
      ASSERT_TRUE(send(at("move", 1, 1)));
      moved = recorder.waitForLine(contains("wl_pointer] motion"), mark, 200ms);
    }
    ASSERT_TRUE(moved) << "the pointer never reached wev's window";
    next = *moved + 1;
    // Keys go to the focused window.
    ASSERT_TRUE(send(at("click", 1, 1)));
    ASSERT_TRUE(saw("state: 0 (released)")) << printed();
  }

  // What wev printed, for a failure's message.
  std::string printed() const {
    std::string text;
    for (const auto& line : recorder.lines()) text += line + "\n";
    return text;
  }

  // A command at dx, dy points right of and below home.
  nlohmann::json at(const char* type, double dx, double dy) const {
    return {{"t", type}, {"x", home.first + dx / points.first}, {"y", home.second + dy / points.second}};
  }

  // Whether wev shows two places of the pointer dx by dy apart, from the next line on.
  bool sawPlacesApart(double dx, double dy) {
    std::vector<std::pair<double, double>> places;
    auto found = recorder.waitForLine(
        [&](const std::string& line) {
          if (line.find("x, y: ") == std::string::npos) return false;
          const auto [x, y] = position(line);
          for (const auto& [earlierX, earlierY] : places) {
            if (x - earlierX == dx && y - earlierY == dy) return true;
          }
          places.emplace_back(x, y);
          return false;
        },
        next);
    return found.has_value();
  }

  bool send(const nlohmann::json& command) {
    auto answer = post(*phone, command);
    return answer && answer->status == 204;
  }

  static std::function<bool(const std::string&)> contains(std::string part) {
    return [part](const std::string& line) { return line.find(part) != std::string::npos; };
  }

  // The first line from here on that holds part; the lines after it are looked at next time.
  std::optional<std::string> saw(const std::string& part) {
    auto found = recorder.waitForLine(contains(part), next);
    if (!found) return std::nullopt;
    next = *found + 1;
    return recorder.lines()[*found];
  }

  // Where a wev motion line puts the pointer in its window.
  static std::pair<double, double> position(const std::string& line) {
    double x = 0, y = 0;
    std::sscanf(line.c_str() + line.find("x, y: ") + 6, "%lf, %lf", &x, &y);
    return {x, y};
  }

  std::optional<TlsClient> phone;
  RecordedChild recorder{{"stdbuf", "-oL", "wev"}};
  std::size_t next = 0;
  std::pair<double, double> home;  // where the pointer is on the window, as the phone gives points
  std::pair<double, double> points{1600, 900};  // the stream's size
};

// wev may print one place twice, so what counts is two of its places 160 by 90 pixels apart.
TEST_F(GnomeInput, MovesGoWhereThePhoneSaysInScreenPixels) {
  ASSERT_TRUE(send(at("move", 10, 10)));
  ASSERT_TRUE(send(at("move", 170, 100)));
  EXPECT_TRUE(sawPlacesApart(160, 90)) << printed();
}

TEST_F(GnomeInput, ClicksDragsAndTheirCounts) {
  auto twice = at("click", 20, 20);
  twice["c"] = 2;
  ASSERT_TRUE(send(twice));
  EXPECT_TRUE(saw("button: 272 (left), state: 1 (pressed)"));
  EXPECT_TRUE(saw("button: 272 (left), state: 0 (released)"));
  EXPECT_TRUE(saw("button: 272 (left), state: 1 (pressed)"));
  EXPECT_TRUE(saw("button: 272 (left), state: 0 (released)"));
  auto right = at("click", 20, 20);
  right["b"] = "right";
  ASSERT_TRUE(send(right));
  EXPECT_TRUE(saw("button: 273 (right), state: 1 (pressed)"));
  EXPECT_TRUE(saw("button: 273 (right), state: 0 (released)"));

  ASSERT_TRUE(send(at("down", 10, 10)));
  ASSERT_TRUE(send(at("move", 60, 30)));
  ASSERT_TRUE(send(at("up", 60, 30)));
  EXPECT_TRUE(saw("button: 272 (left), state: 1 (pressed)"));
  EXPECT_TRUE(saw("motion:"));
  EXPECT_TRUE(saw("button: 272 (left), state: 0 (released)"));
}

// The phone counts up as positive; a Wayland client gets a scroll up as a negative value.
TEST_F(GnomeInput, ScrollsBothWaysAsFingerAndAsWheel) {
  ASSERT_TRUE(send({{"t", "scroll"}, {"dy", 30}, {"ph", 1}}));
  EXPECT_TRUE(saw("axis: 0 (vertical), value: -30"));
  ASSERT_TRUE(send({{"t", "scroll"}, {"dy", -30}, {"ph", 2}}));
  EXPECT_TRUE(saw("axis: 0 (vertical), value: 30"));
  ASSERT_TRUE(send({{"t", "scroll"}, {"dx", 25}, {"ph", 2}}));
  EXPECT_TRUE(saw("axis: 1 (horizontal), value: -25"));
  // Without a phase it is a wheel: one notch per 20 pixels, each its own event (wev labels
  // the notches "axis_stop").
  ASSERT_TRUE(send({{"t", "scroll"}, {"dy", -40}}));
  EXPECT_TRUE(saw("axis: 0 (vertical), discrete: 1")) << printed();
  EXPECT_TRUE(saw("axis: 0 (vertical), discrete: 1"));
  ASSERT_TRUE(send({{"t", "scroll"}, {"dy", 20}}));
  EXPECT_TRUE(saw("axis: 0 (vertical), discrete: -1"));
}

TEST_F(GnomeInput, KeysWithModifiersAndText) {
  ASSERT_TRUE(send({{"t", "key"}, {"k", "a"}, {"m", {"shift"}}}));
  EXPECT_TRUE(saw("sym: Shift_L"));
  EXPECT_TRUE(saw("utf8: 'A'"));
  ASSERT_TRUE(send({{"t", "key"}, {"k", "c"}, {"m", {"cmd"}}}));
  EXPECT_TRUE(saw("sym: Control_L"));
  EXPECT_TRUE(saw("sym: c"));
  ASSERT_TRUE(send({{"t", "key"}, {"k", "enter"}}));
  EXPECT_TRUE(saw("sym: Return"));
  ASSERT_TRUE(send({{"t", "text"}, {"s", "Hi!"}}));
  EXPECT_TRUE(saw("utf8: 'H'"));
  EXPECT_TRUE(saw("utf8: 'i'"));
  EXPECT_TRUE(saw("utf8: '!'"));
}

// The phone's own moves leave the pointer hidden in the stream; a move by another hand shows it
// there, where that hand put it.
TEST_F(GnomeSession, ThePointerShowsOnceSomeoneAtTheComputerMovesIt) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  TlsClient phone(port);
  for (auto [x, y] : {std::pair{0.25, 0.25}, {0.75, 0.5}, {0.25, 1.0 / 3}}) {
    auto moved = post(phone, {{"t", "move"}, {"x", x}, {"y", y}});
    ASSERT_TRUE(moved && moved->status == 204);
  }
  StreamReader viewer(port);
  auto before = viewer.next();
  ASSERT_TRUE(before);
  // Two more pictures, the second a re-send half a second on: long past our moves' own.
  for (int pictures = 0; pictures < 2; ++pictures) {
    auto picture = viewer.next();
    ASSERT_TRUE(picture);
    EXPECT_FALSE(changedArea(*before, *picture)) << "our moves showed the pointer";
  }

  LocalHand hand;
  hand.moveBy(300, 200);
  auto drawn = awaitChange(viewer, *before, 4);
  ASSERT_TRUE(drawn) << "the stream never showed the pointer";
  // The pointer's image starts at its hot spot, from (400, 300) where the phone left it.
  auto [x, y, width, height] = *drawn;
  EXPECT_NEAR(x, 700, 40);
  EXPECT_NEAR(y, 500, 40);
  EXPECT_LT(width, 80);
  EXPECT_LT(height, 80);
}

// Nobody watching, the newest picture is held back, and each move of the pointer comes as a
// buffer without a picture: a viewer who comes later gets the screen as it last changed.
TEST_F(GnomeSession, ALaterViewerSeesTheLastChangeThoughThePointerMovedSince) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  std::optional<Picture> desktop;
  std::optional<RecordedChild> window;
  {
    StreamReader viewer(port);
    desktop = viewer.next();
    ASSERT_TRUE(desktop);
    window.emplace(std::vector<std::string>{"zenity", "--info", "--text=Here a moment"});
    ASSERT_TRUE(awaitChange(viewer, *desktop)) << "zenity's window never showed";
  }
  window.reset();
  LocalHand hand;
  for (int moves = 0; moves < 20; ++moves) hand.moveBy(5, 3);
  StreamReader later(port);
  // Nothing changes from here on but the re-sends, so a picture that shows the closed window
  // again and again is one held from before. The pointer may show, now that it was moved.
  bool gone = false;
  for (int pictures = 0; pictures < 6 && !gone; ++pictures) {
    auto picture = later.next();
    ASSERT_TRUE(picture);
    auto area = changedArea(*desktop, *picture);
    gone = !(area && (*area)[2] > 100 && (*area)[3] > 100);
  }
  EXPECT_TRUE(gone) << "the window that closed is still there";
}

// Where the blue outline of the focused text field is in a picture of GTK's default theme, as
// x, y, width, height; none when there is none.
std::optional<std::array<int, 4>> focusedField(const Picture& picture) {
  auto field = around(picture, [](const unsigned char* rgb, int, int) {
    return rgb[2] > 180 && rgb[2] - rgb[0] > 100 && rgb[1] >= 100 && rgb[1] <= 170;
  });
  if (!field || (*field)[2] < 40 || (*field)[3] < 10) return std::nullopt;
  return field;
}

nlohmann::json textCommand(const std::string& text) { return {{"t", "text"}, {"s", text}}; }

// What zenity's entry, a GTK application, prints once the phone's commands went to it and Enter
// closed it; none when it printed nothing.
std::optional<std::string> typedIntoAnEntry(std::uint16_t port, std::vector<nlohmann::json> commands) {
  // The screen without the entry of a call before, which may still be going.
  StreamReader viewer(port);
  auto focused = [](const Picture& picture) { return focusedField(picture).has_value(); };
  EXPECT_TRUE(awaitPicture(viewer, std::not_fn(focused))) << "the entry before never went";
  // GLib prints what the locale's character set holds: a machine set to plain C would get "?".
  RecordedChild entry({"env", "LC_ALL=C.UTF-8", "zenity", "--entry"});
  EXPECT_TRUE(entry.started());
  // A new window takes the keyboard as it shows, and its field shows that it has it.
  EXPECT_TRUE(awaitPicture(viewer, focused)) << "zenity's entry never showed";
  TlsClient phone(port);
  commands.push_back({{"t", "key"}, {"k", "enter"}});
  for (const auto& command : commands) {
    auto answer = phone.request("POST", "/input", {{"Authorization", "Bearer " + token}}, command.dump());
    EXPECT_TRUE(answer && answer->status == 204) << command.dump();
  }
  auto printed = entry.waitForLine([](const std::string&) { return true; });
  if (!printed) return std::nullopt;
  return entry.lines()[*printed];
}

// The characters that the US layout of the headless session lacks come by the clipboard, in
// their place among the typed ones.
TEST_F(GnomeSession, TextOffTheLayoutIsPastedIntoAnApplication) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  const std::string text = "Caf\u00e9 \u20ac5 \u4e2d\u6587 e\u0301 \U0001F44D\U0001F3FD \U0001F600!";
  EXPECT_EQ(typedIntoAnEntry(port, {textCommand(text)}), text);
}

// The paste borrows the clipboard of the person at the computer: afterwards it holds what they
// had copied again, of whatever type, or nothing where they had nothing, and never the text typed
// (a password, say). Their copy may still be their program's, or the compositor's own once that
// program quit.
TEST_F(GnomeSession, ThePastedTextLeavesThePersonsClipboardAsItWas) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  const std::string text = "text/plain;charset=utf-8";
  const struct {
    const char* name;
    std::string type;
    std::optional<std::string> copied;
    bool programQuits;
  } cases[] = {
      {"text copied by a program", text, "the person's own words \u00e0 garder", false},
      {"text copied by a program that quit", text, "copied, then the program quit", true},
      {"a picture copied", "image/png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false},
      {"nothing copied", text, std::nullopt, false},
  };
  LocalHand reader;
  for (const auto& c : cases) {
    std::optional<LocalHand> person(std::in_place);
    if (c.copied) person->copy(c.type, *c.copied);
    else person->clear();
    ASSERT_EQ(reader.pasted(c.type), c.copied) << c.name << ": the clipboard before";
    if (c.programQuits) {
      person.reset();
      // The compositor copies the text from its owner as it is offered, which a busy machine may
      // not have done before the program quit: then the program copies and quits once more.
      for (int tries = 1; reader.pasted(c.type) != c.copied; ++tries) {
        ASSERT_LT(tries, 5) << c.name << ": the compositor kept no copy once the program quit";
        person.emplace();
        person->copy(c.type, *c.copied);
        ASSERT_EQ(reader.pasted(c.type), c.copied) << c.name << ": the clipboard before";
        person.reset();
      }
    }

    const std::string password = "s\u00e9same \u00f6ffne dich";
    EXPECT_EQ(typedIntoAnEntry(port, {textCommand(password)}), password) << c.name;
    EXPECT_EQ(reader.pasted(c.type), c.copied) << c.name;
    EXPECT_NE(reader.pasted(text), "\u00f6") << c.name << ": the last character pasted is still offered";
  }
}

// What the phone sends in a session on another layout (scripts/gnome-session.sh --layout), and
// what zenity's entry gets.
struct LayoutCase {
  const char* layout;
  std::vector<nlohmann::json> commands;
  std::string entered;
};

const LayoutCase layoutCases[] = {
    // German: Z and Y swapped against the US layout, shifted digits that give other characters
    // there, AltGr's level, letters beyond ASCII that the layout has, keys by name (the phone
    // calls its y key "z": see keyCode). What it lacks (^ and ` are dead keys there) is pasted,
    // two texts one after the other.
    {"de",
     {textCommand("Zy yZ /(=)? \"&' @{[]}\\|~ <>"), textCommand("\u20ac\u00f6"), {{"t", "key"}, {"k", "z"}},
      {{"t", "key"}, {"k", "y"}, {"m", {"shift"}}}, textCommand("\u00f1"), textCommand("^\u00e9`")},
     "Zy yZ /(=)? \"&' @{[]}\\|~ <>\u20ac\u00f6yZ\u00f1^\u00e9`"},
    // Russian alone: Cyrillic on its keys, Shift for the capital, punctuation where Russian has it.
    {"ru", {textCommand("\u041f\u0440\u0438\u0432\u0435\u0442, 1.")}, "\u041f\u0440\u0438\u0432\u0435\u0442, 1."},
    // Russian with US beside it, as GNOME Shell's keymaps have a Latin layout: which one is current
    // mutter does not say, so letters only one of them has are pasted, and Control+V is pressed
    // where the US layout has V, which GTK finds on the Russian one too.
    {"ru,us", {textCommand("\u041f\u0440\u0438\u0432\u0435\u0442"), textCommand(", ok 1.")},
     "\u041f\u0440\u0438\u0432\u0435\u0442, ok 1."},
};

class GnomeLayout : public GnomeSession {
 protected:
  void SetUp() override {
    const char* layout = std::getenv("VISTRELO_KEYBOARD_LAYOUT");
    auto found = std::ranges::find_if(layoutCases, [layout](const auto& c) { return layout && c.layout == std::string(layout); });
    if (found == std::end(layoutCases)) GTEST_SKIP() << "needs a session on one of the layouts of layoutCases";
    layoutCase = &*found;
    GnomeSession::SetUp();
    ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  }

  const LayoutCase* layoutCase = nullptr;
};

TEST_F(GnomeLayout, EachCharacterArrivesAsItself) {
  EXPECT_EQ(typedIntoAnEntry(port, layoutCase->commands), layoutCase->entered) << layoutCase->layout;
}

// The application counts the clicks by their timing: one puts the caret into the first word of
// zenity's entry, two select that word, three the whole line, and the X typed next shows which.
TEST_F(GnomeSession, ClickCountsReachAnApplication) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  const struct {
    int clicks;
    std::function<bool(const std::string&)> expected;
  } cases[] = {
      {1, [](const std::string& text) { return text.size() == 17 && text.find('X') > 0 && text.find('X') < 5; }},
      {2, [](const std::string& text) { return text == "X beta gamma"; }},
      {3, [](const std::string& text) { return text == "X"; }},
  };
  TlsClient phone(port);
  StreamReader viewer(port);
  for (const auto& c : cases) {
    // The screen without the window of the case before.
    auto before = awaitPicture(viewer, [](const Picture& picture) { return !focusedField(picture); });
    ASSERT_TRUE(before) << "the window of the case before never went";
    RecordedChild entry({"zenity", "--entry", "--entry-text=alpha beta gamma"});
    ASSERT_TRUE(awaitChange(viewer, *before)) << "zenity's window never showed";
    // The same place in two pictures in a row: the window has settled where it stays.
    std::optional<std::array<int, 4>> field, earlier;
    for (int pictures = 0; pictures < 20 && !(field && field == earlier); ++pictures) {
      auto picture = viewer.next();
      ASSERT_TRUE(picture);
      earlier = std::exchange(field, focusedField(*picture));
    }
    ASSERT_TRUE(field && field == earlier) << "no focused entry";
    // On the "l" of "alpha", the field's first word.
    auto [x, y, width, height] = *field;
    nlohmann::json click{{"t", "click"}, {"x", (x + 20) / 1600.0}, {"y", (y + height / 2) / 900.0}, {"c", c.clicks}};
    // GTK selects the text of a field that takes the keyboard, and a press on a selection may
    // begin a drag: End leaves the caret at the end with nothing selected.
    nlohmann::json commands[] = {
        {{"t", "key"}, {"k", "end"}}, click, {{"t", "text"}, {"s", "X"}}, {{"t", "key"}, {"k", "enter"}}};
    for (const auto& command : commands) {
      auto answer = post(phone, command);
      ASSERT_TRUE(answer && answer->status == 204);
    }
    auto printed = entry.waitForLine([](const std::string&) { return true; });
    ASSERT_TRUE(printed) << c.clicks << " clicks: zenity printed nothing";
    auto text = entry.lines()[*printed];
    EXPECT_TRUE(c.expected(text)) << c.clicks << " clicks: " << text;
  }
}

// GNOME's screen cast shows every window: the server refuses the curtain, which would hide the
// phone's picture too, and says so, and a phone's answer says why.
TEST_F(GnomeSession, TheCurtainIsRefusedWithAReasonThePhoneCanRead) {
  ASSERT_TRUE(server->waitForLine(lines::curtainMissing()));
  TlsClient phone(port);
  auto refused = post(phone, {{"t", "curtain"}, {"on", true}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 501);
  EXPECT_EQ(refused->body, R"({"error":"curtain"})");
  EXPECT_TRUE(server->waitForLine(lines::curtainRefused()));
  auto lowered = post(phone, {{"t", "curtain"}, {"on", false}});
  ASSERT_TRUE(lowered);
  EXPECT_EQ(lowered->status, 204);
  auto said = server->lines();
  EXPECT_EQ(std::find(said.begin(), said.end(), lines::curtain(true)), said.end());
}

// The pairing prompt cannot be left out of the picture either: from before its code goes out
// until after the pairing ended, viewers get the picture from before, however much the screen
// changes. A client drawing a moving pattern keeps it changing all along, and a second one stands
// in for the prompt while the code shows.
TEST_F(GnomeSession, NoPictureSentWhileACodeShowsDiffersFromTheOneBefore) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  StreamReader viewer(port);
  auto first = viewer.next();
  ASSERT_TRUE(first);
  RecordedChild drawing({"weston-simple-shm"});
  ASSERT_TRUE(drawing.started());
  std::optional<Picture> moving;
  for (int tries = 0; tries < 100 && !moving; ++tries) {
    auto picture = viewer.next();
    ASSERT_TRUE(picture);
    if (changedArea(*first, *picture)) moving = picture;
  }
  ASSERT_TRUE(moving) << "the drawing client never showed";

  TlsClient phone(port);
  auto started = phone.request("POST", "/pair/start", {},
                               nlohmann::json{{"t", tHash("a phone that pairs")}, {"n", "Phone"}}.dump());
  ASSERT_TRUE(started);
  ASSERT_EQ(started->status, 200);
  auto code = server->waitForLine([](const std::string& line) { return parseStatusLine(line).kind == StatusLine::Kind::Pair; });
  ASSERT_TRUE(code);
  RecordedChild prompt({"weston-simple-shm"});
  ASSERT_TRUE(prompt.started());
  // Pictures from before the hold may still wait in the viewer's socket, each unlike the last
  // while the pattern moves; the held one comes again and again, every half second. Three in a
  // row: on a busy machine the pattern may stand still for two pictures before the hold.
  auto held = viewer.next();
  ASSERT_TRUE(held);
  for (int tries = 0, repeats = 0; repeats < 2; ++tries) {
    ASSERT_LT(tries, 100) << "no picture came three times";
    auto picture = viewer.next();
    ASSERT_TRUE(picture);
    repeats = picture->rgb == held->rgb ? repeats + 1 : 0;
    held = picture;
  }
  for (int sent = 0; sent < 6; ++sent) {
    auto picture = viewer.next(3s);
    ASSERT_TRUE(picture) << "picture " << sent;
    EXPECT_EQ(picture->rgb, held->rgb) << "picture " << sent << " differs: " << ::testing::PrintToString(changedArea(*held, *picture));
  }

  auto sid = nlohmann::json::parse(started->body)["sid"].get<std::string>();
  auto cancelled = phone.request("POST", "/pair/cancel", {}, nlohmann::json{{"sid", sid}}.dump());
  ASSERT_TRUE(cancelled);
  ASSERT_TRUE(server->waitForLine(lines::pairEnd()));
  prompt.end();
  std::optional<Picture> live;
  for (int tries = 0; tries < 100 && !live; ++tries) {
    auto picture = viewer.next();
    ASSERT_TRUE(picture);
    if (picture->rgb != held->rgb) live = picture;
  }
  EXPECT_TRUE(live) << "the stream never came back to life after the pairing";
}

// The inhibit is asked for once, kept while the same session manager runs, asked for again from
// one that came up since, and lifted at the end; without a session manager, the reason.
TEST(GnomeIdleInhibit, IsHeldOnceBySessionManagerAndLiftedAtTheEnd) {
  std::uint32_t lastCookie = 0;
  std::optional<StandInSessionManager> manager;
  {
    IdleInhibit inhibit;
    auto absent = inhibit.hold();
    ASSERT_FALSE(absent);
    EXPECT_EQ(text(absent.error()), noSessionManager);

    manager.emplace();
    ASSERT_TRUE(inhibit.hold());
    ASSERT_TRUE(inhibit.hold());
    auto first = manager->inhibits(oneIdleInhibit);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)[0].app, "vistrelo");
    EXPECT_FALSE((*first)[0].reason.empty());

    manager.reset();
    manager.emplace();
    ASSERT_TRUE(inhibit.hold());
    auto again = manager->inhibits(oneIdleInhibit);
    ASSERT_TRUE(again);
    lastCookie = (*again)[0].cookie;
  }
  EXPECT_TRUE(manager->awaitUninhibit(lastCookie));
}

// The server keeps the computer awake, as it does unless told otherwise; tests elsewhere let it sleep.
class GnomeKeepAwake : public GnomeSession {
 protected:
  GnomeKeepAwake() { unset = {"VISTRELO_SLEEP"}; }
};

// Headless, no session manager runs: the server says so, once, and serves on; a session manager
// that comes up later gets the inhibit at the next try.
TEST_F(GnomeKeepAwake, WithoutASessionManagerTheServerSaysSoAndInhibitsWithOneThatComesLater) {
  auto note = lines::keepAwakeUnavailable(noSessionManager);
  ASSERT_TRUE(server->waitForLine(note));
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  StreamReader viewer(port);
  EXPECT_TRUE(viewer.next());

  StandInSessionManager manager;
  EXPECT_TRUE(manager.inhibits(oneIdleInhibit)) << "no inhibit with the session manager that came";
  auto said = server->lines();
  EXPECT_EQ(std::ranges::count(said, note), 1);
}

// With GNOME's session manager, the server holds the session's idleness off for as long as it
// runs: the inhibit is the server's own, and ends as its connection leaves the bus.
class GnomeKeepAwakeManaged : public GnomeKeepAwake {
 protected:
  StandInSessionManager manager;  // before the server starts, as in a desktop's session
};

TEST_F(GnomeKeepAwakeManaged, TheServerInhibitsIdlenessUntilItEnds) {
  auto held = manager.inhibits(oneIdleInhibit);
  ASSERT_TRUE(held) << "the server asked for no idle inhibit";
  server->signal(SIGTERM);
  ASSERT_TRUE(server->wait());
  EXPECT_TRUE(manager.awaitGone((*held)[0].caller));
  auto said = server->lines();
  EXPECT_EQ(std::ranges::count_if(said, [](const std::string& line) { return line.starts_with("NOTE: keep-awake"); }), 0)
      << ::testing::PrintToString(said);
}

// GNOME's display configuration, read as its Settings read it.
using Properties = std::map<std::string, sdbus::Variant>;
using MonitorName = sdbus::Struct<std::string, std::string, std::string, std::string>;
using Mode = sdbus::Struct<std::string, std::int32_t, std::int32_t, double, double, std::vector<double>, Properties>;
using MonitorState = sdbus::Struct<MonitorName, std::vector<Mode>, Properties>;
using LogicalState = sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<MonitorName>, Properties>;

struct DisplayState {
  std::uint32_t serial = 0;
  std::vector<MonitorState> monitors;
  std::vector<LogicalState> logical;
};

DisplayState displayState(sdbus::IProxy& config) {
  DisplayState state;
  Properties properties;
  config.callMethod("GetCurrentState")
      .onInterface("org.gnome.Mutter.DisplayConfig")
      .storeResultsTo(state.serial, state.monitors, state.logical, properties);
  return state;
}

bool isCurrent(const Mode& mode) {
  auto current = std::get<6>(mode).find("is-current");
  return current != std::get<6>(mode).end() && current->second.get<bool>();
}

std::unique_ptr<sdbus::IProxy> displayConfig(sdbus::IConnection& bus) {
  return sdbus::createProxy(bus, "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig");
}

// The current modes of the monitors, as "connector WxH" each.
std::vector<std::string> currentModes() {
  auto bus = sdbus::createSessionBusConnection();
  std::vector<std::string> modes;
  for (const auto& monitor : displayState(*displayConfig(*bus)).monitors) {
    for (const auto& mode : std::get<1>(monitor)) {
      if (!isCurrent(mode)) continue;
      modes.push_back(std::get<0>(std::get<0>(monitor)) + " " + std::to_string(std::get<1>(mode)) + "x" +
                      std::to_string(std::get<2>(mode)));
    }
  }
  return modes;
}

// The scale of the logical monitor that shows a connector's monitor; none when none does.
std::optional<double> scaleOf(const std::string& connector) {
  auto bus = sdbus::createSessionBusConnection();
  for (const auto& logical : displayState(*displayConfig(*bus)).logical) {
    for (const auto& name : std::get<5>(logical))
      if (std::get<0>(name) == connector) return std::get<2>(logical);
  }
  return std::nullopt;
}

// Every monitor as it is, at another scale, for this session only, as GNOME's Settings applies
// a scale before it asks to keep it.
void scaleMonitors(double scale) {
  auto bus = sdbus::createSessionBusConnection();
  auto config = displayConfig(*bus);
  auto state = displayState(*config);
  using Assigned = sdbus::Struct<std::string, std::string, Properties>;
  std::vector<sdbus::Struct<std::int32_t, std::int32_t, double, std::uint32_t, bool, std::vector<Assigned>>> logical;
  for (const auto& monitor : state.logical) {
    std::vector<Assigned> assigned;
    for (const auto& name : std::get<5>(monitor)) {
      for (const auto& physical : state.monitors) {
        if (std::get<0>(std::get<0>(physical)) != std::get<0>(name)) continue;
        for (const auto& mode : std::get<1>(physical)) {
          if (isCurrent(mode)) assigned.emplace_back(std::get<0>(name), std::get<0>(mode), Properties{});
        }
      }
    }
    logical.emplace_back(std::get<0>(monitor), std::get<1>(monitor), scale, std::get<3>(monitor), std::get<4>(monitor), assigned);
  }
  constexpr std::uint32_t temporary = 1;
  config->callMethod("ApplyMonitorsConfig")
      .onInterface("org.gnome.Mutter.DisplayConfig")
      .withArguments(state.serial, temporary, logical, Properties{});
}

// The next picture of another size than the one before, among the next hundred.
std::optional<Picture> resized(StreamReader& viewer, const Picture& before) {
  for (int pictures = 0; pictures < 100; ++pictures) {
    auto picture = viewer.next();
    if (!picture) return std::nullopt;
    if (picture->width != before.width || picture->height != before.height) return picture;
  }
  return std::nullopt;
}

// Under a monitor of 2400 x 1350 pixels (ctest's gnome_scale): at the scale of 1 the stream is
// as large as it gets, 1600 x 900; at 2 it is the monitor's 1200 x 675 points, and the phone's
// input, in points, still lands where it says.
class GnomeScale : public GnomeInput {
 protected:
  void SetUp() override { GnomeSession::SetUp(); }
};

TEST_F(GnomeScale, TheStreamFollowsTheDesktopScaleAndInputStillLandsWhereThePhoneSays) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  StreamReader viewer(port);
  auto first = viewer.next();
  ASSERT_TRUE(first);
  ASSERT_EQ(first->width, 1600);
  ASSERT_EQ(first->height, 900);

  scaleMonitors(2);
  EXPECT_TRUE(server->waitForLine(lines::captureStopped("the desktop scale changed")));
  auto scaled = resized(viewer, *first);
  ASSERT_TRUE(scaled) << "the stream kept its size";
  EXPECT_EQ(scaled->width, 1200);
  EXPECT_EQ(scaled->height, 675);

  points = {1200, 675};
  ASSERT_NO_FATAL_FAILURE(findRecorder());
  ASSERT_TRUE(send(at("move", 10, 10)));
  ASSERT_TRUE(send(at("move", 170, 100)));
  EXPECT_TRUE(sawPlacesApart(160, 90)) << printed();
  // A relative move goes by points from where the pointer is, the last place of ours.
  ASSERT_TRUE(send({{"t", "rel"}, {"dx", -60}, {"dy", -40}}));
  EXPECT_TRUE(sawPlacesApart(-60, -40)) << printed();
}

// Closed-lid mode with a lid of the test's, closed; the headless session's monitor is one that
// mutter made up, which nobody at the computer sees.
class GnomeClosedLid : public GnomeSession {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(lid.path() / "LID0");
    setLid("open");
    environment = {{"VISTRELO_LID", "1"}, {"VISTRELO_LID_FOLDER", lid.path().string()}};
    GnomeSession::SetUp();
  }

  void setLid(const char* state) { std::ofstream(lid.path() / "LID0/state") << "state:      " << state << "\n"; }

  // Waits for a line after the first one that is exactly after.
  bool sawAfter(const std::string& after, const std::string& line) {
    bool passed = false;
    return server
        ->waitForLine([&](const std::string& seen) {
          if (passed && seen == line) return true;
          passed = passed || seen == after;
          return false;
        })
        .has_value();
  }

  TempFolder lid;
};

// Once the lid closes the stream becomes the virtual monitor's, 1512 x 982 points of 3024 x 1964
// pixels, and the phone's pointer moves on it; once it opens the primary monitor's stream comes
// back.
TEST_F(GnomeClosedLid, TheStreamMovesToAVirtualMonitorAndBack) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  StreamReader viewer(port);
  auto primary = viewer.next();
  ASSERT_TRUE(primary);
  ASSERT_EQ(primary->width, 1600);

  setLid("closed");
  ASSERT_TRUE(sawAfter(lines::virtualDisplayOn(), lines::captureRunning())) << ::testing::PrintToString(server->lines());
  auto desktop = resized(viewer, *primary);
  ASSERT_TRUE(desktop) << "the stream stayed on the primary monitor";
  EXPECT_EQ(desktop->width, 1512);
  EXPECT_EQ(desktop->height, 982);
  EXPECT_THAT(currentModes(), ::testing::Contains("Meta-1 3024x1964"));
  // The scale comes once mutter shows the monitor, and redraws it.
  for (int pictures = 0; pictures < 20 && scaleOf("Meta-1") != 2; ++pictures) ASSERT_TRUE(viewer.next());
  EXPECT_EQ(scaleOf("Meta-1"), 2) << "the desktop is drawn at 1x on the HiDPI pixels";

  TlsClient phone(port);
  auto moved = post(phone, {{"t", "move"}, {"x", 0.5}, {"y", 0.5}});
  ASSERT_TRUE(moved && moved->status == 204);
  // The monitor as it stays: the same picture twice, the second a re-send.
  auto before = viewer.next();
  for (int pictures = 0; pictures < 20 && before; ++pictures) {
    auto again = viewer.next();
    if (again && again->rgb == before->rgb) break;
    before = again;
  }
  ASSERT_TRUE(before);
  // A relative move shows the pointer, from the middle where the phone put it; the stream may
  // show it there first, a picture before it shows the move.
  auto nudged = post(phone, {{"t", "rel"}, {"dx", 40}, {"dy", 20}});
  ASSERT_TRUE(nudged && nudged->status == 204);
  auto movedThere = [](const std::optional<std::array<int, 4>>& area) {
    return area && std::abs((*area)[0] - (756 + 40)) <= 8 && std::abs((*area)[1] - (491 + 20)) <= 8;
  };
  std::optional<std::array<int, 4>> drawn;
  for (int pictures = 0; pictures < 30 && !movedThere(drawn); ++pictures) drawn = awaitChange(viewer, *before, 4);
  ASSERT_TRUE(drawn) << "the stream never showed the pointer";
  EXPECT_TRUE(movedThere(drawn)) << "the pointer showed at " << (*drawn)[0] << ", " << (*drawn)[1];

  setLid("open");
  ASSERT_TRUE(sawAfter(lines::virtualDisplayOff(), lines::captureRunning())) << ::testing::PrintToString(server->lines());
  auto back = resized(viewer, *desktop);
  ASSERT_TRUE(back) << "the stream stayed on the virtual monitor";
  EXPECT_EQ(back->width, 1600);
  EXPECT_EQ(back->height, 900);
  EXPECT_THAT(currentModes(), ::testing::ElementsAre("Meta-0 1600x900"));
}

// The last suite, since it ends the session's compositor as a crash would: the grab stops with
// the reason, and once a new compositor is up the watchdog's next grab serves it.
class GnomeCompositor : public GnomeSession {};

TEST_F(GnomeCompositor, LostStopsCaptureUntilTheNextOneComesUp) {
  ASSERT_TRUE(server->waitForLine(lines::captureRunning()));
  const char* compositor = std::getenv("VISTRELO_MUTTER_PID");
  const char* command = std::getenv("VISTRELO_MUTTER_COMMAND");
  ASSERT_TRUE(compositor && command);
  ASSERT_EQ(kill(std::stoi(compositor), SIGKILL), 0);
  auto stopped = server->waitForLine([](const std::string& line) { return line.starts_with("Capture stopped: "); });
  ASSERT_TRUE(stopped);
  EXPECT_NE(stopped->find("compositor"), std::string::npos) << *stopped;

  std::vector<std::string> words;
  for (std::istringstream split(command); split;) {
    std::string word;
    if (split >> word) words.push_back(word);
  }
  RecordedChild next(words);
  ASSERT_TRUE(next.started());
  auto lines = server->lines().size();
  auto again = server->waitForLine(
      [&, seen = std::size_t(0)](const std::string& line) mutable {
        return ++seen > lines && line == lines::captureRunning();
      },
      60s);
  ASSERT_TRUE(again) << "no grab of the new compositor: " << ::testing::PrintToString(server->lines());
  StreamReader viewer(port);
  auto picture = viewer.next();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 1600);
}

}  // namespace
}  // namespace vistrelo::test
