#include "server/backend/x11/screen.h"

#include <asio/executor_work_guard.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <atomic>
#include <condition_variable>
#include <thread>
#include <deque>
#include <future>
#include <cstdlib>
#include <mutex>

#include "server/backend/x11/x11_errors.h"
#include "server/capture/capturer.h"
#include "tests/support/x_resources.h"
#include "tests/support/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

namespace vistrelo {
namespace {

using namespace std::chrono_literals;

constexpr auto patience = 10s;  // only a broken grab waits this long

struct Colour {
  int r, g, b;
};
constexpr Colour red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, yellow{255, 255, 0}, magenta{255, 0, 255},
    grey{128, 128, 128}, teal{0, 128, 128}, white{255, 255, 255};

bool near(Colour a, Colour b, int tolerance = 40) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

class XvfbScreen : public ::testing::Environment {
 public:
  void SetUp() override {
    xvfb = std::make_unique<test::Xvfb>("1600x900x24");
    ASSERT_FALSE(xvfb->display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", xvfb->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("XDG_SESSION_TYPE");
  }
  void TearDown() override { xvfb.reset(); }
  std::unique_ptr<test::Xvfb> xvfb;
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new XvfbScreen);

// A small X client of its own, drawing with windows whose background the server paints.
class Painter {
 public:
  Painter() : dpy_(XOpenDisplay(nullptr)) {}
  ~Painter() {
    for (auto w : windows_) XDestroyWindow(dpy_, w);
    XDeleteProperty(dpy_, root(), XA_RESOURCE_MANAGER);
    XDeleteProperty(dpy_, root(), XInternAtom(dpy_, "_XROOTPMAP_ID", False));
    for (auto p : pixmaps_) XFreePixmap(dpy_, p);
    XSetWindowBackgroundPixmap(dpy_, root(), None);
    XClearWindow(dpy_, root());
    XCloseDisplay(dpy_);
  }

  Window window(int x, int y, int w, int h, Colour c, const char* windowClass = nullptr, Window parent = 0) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = pixel(c);
    attributes.override_redirect = True;
    auto window = XCreateWindow(dpy_, parent ? parent : root(), x, y, w, h, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
    if (windowClass) setClass(window, windowClass);
    XMapWindow(dpy_, window);
    XSync(dpy_, False);
    if (!parent) windows_.push_back(window);
    return window;
  }

  // A known picture over the whole screen: four coloured quarters.
  void quarters() {
    window(0, 0, 800, 450, red);
    window(800, 0, 800, 450, green);
    window(0, 450, 800, 450, blue);
    window(800, 450, 800, 450, yellow);
  }

  void setClass(Window window, const char* windowClass) {
    XClassHint hint{const_cast<char*>("vistrelo"), const_cast<char*>(windowClass)};
    XSetClassHint(dpy_, window, &hint);
    XSync(dpy_, False);
  }

  void remove(Window window) {
    XDestroyWindow(dpy_, window);
    XSync(dpy_, False);
    std::erase(windows_, window);
  }

  // Repaints a window in another colour, as a program drawing would: damage on the screen.
  void repaint(Window window, Colour c) {
    XSetWindowBackground(dpy_, window, pixel(c));
    XClearWindow(dpy_, window);
    XSync(dpy_, False);
  }

  // Whether the window is redirected offscreen: only then has it a pixmap of its own to name.
  bool offscreen(Window window) {
    XErrorTrap trap(dpy_);
    auto pixmap = XCompositeNameWindowPixmap(dpy_, window);
    XSync(dpy_, False);
    if (trap.failed()) return false;
    XFreePixmap(dpy_, pixmap);
    return true;
  }

  // The root's own background, as xsetroot -solid sets it.
  void rootColour(Colour c) {
    XSetWindowBackground(dpy_, root(), pixel(c));
    XClearWindow(dpy_, root());
    XSync(dpy_, False);
  }

  // A wallpaper published the way desktops do, which the root itself does not show.
  void wallpaper(Colour c) {
    int screen = DefaultScreen(dpy_);
    auto pixmap = XCreatePixmap(dpy_, root(), 64, 64, DefaultDepth(dpy_, screen));
    pixmaps_.push_back(pixmap);
    auto gc = XCreateGC(dpy_, pixmap, 0, nullptr);
    XSetForeground(dpy_, gc, pixel(c));
    XFillRectangle(dpy_, pixmap, gc, 0, 0, 64, 64);
    XFreeGC(dpy_, gc);
    XChangeProperty(dpy_, root(), XInternAtom(dpy_, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
    XSync(dpy_, False);
  }

  // The whole screen as BGRX rows, as a grab gives it.
  std::vector<std::uint8_t> screen(int width, int height) {
    auto* image = XGetImage(dpy_, root(), 0, 0, width, height, AllPlanes, ZPixmap);
    std::vector<std::uint8_t> bgrx;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
      bgrx.insert(bgrx.end(), row, row + width * 4);
    }
    XDestroyImage(image);
    return bgrx;
  }

  Colour shown(int x, int y) {
    auto* image = XGetImage(dpy_, root(), x, y, 1, 1, AllPlanes, ZPixmap);
    auto pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {static_cast<int>(pixel >> 16 & 0xff), static_cast<int>(pixel >> 8 & 0xff), static_cast<int>(pixel & 0xff)};
  }

  void dpi(const char* value) { test::setXftDpi(dpy_, value); }

  void pointerTo(int x, int y) {
    XWarpPointer(dpy_, 0, root(), 0, 0, 0, 0, x, y);
    XSync(dpy_, False);
  }

  ::Display* dpy() { return dpy_; }

 private:
  Window root() { return DefaultRootWindow(dpy_); }
  static unsigned long pixel(Colour c) { return static_cast<unsigned long>(c.r << 16 | c.g << 8 | c.b); }
  ::Display* dpy_;
  std::vector<Window> windows_;
  std::vector<Pixmap> pixmaps_;
};

// Copies of the frames a grab delivers, for the test thread to wait on.
class Frames {
 public:
  struct Copy {
    FrameStatus status;
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
    std::vector<Rows> changed;
    Colour at(int x, int y) const {
      const auto* p = &bgra[(static_cast<std::size_t>(y) * width + x) * 4];
      return {p[2], p[1], p[0]};
    }
  };

  Screen::FrameHandler handler() {
    return [this](const Frame& frame) {
      Copy copy{frame.status, frame.width, frame.height, {}, {frame.changed.begin(), frame.changed.end()}};
      for (int y = 0; y < frame.height; ++y) {
        const auto* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.stride;
        copy.bgra.insert(copy.bgra.end(), row, row + frame.width * 4);
      }
      std::lock_guard lock(mutex_);
      frames_.push_back(std::move(copy));
      arrived_.notify_all();
    };
  }

  /// The first frame from now on that passes the test, or none after a long wait.
  std::optional<Copy> waitFor(const std::function<bool(const Copy&)>& test) {
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      while (!frames_.empty()) {
        auto copy = std::move(frames_.front());
        frames_.pop_front();
        if (test(copy)) return copy;
      }
      if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Copy> frames_;
};

bool complete(const Frames::Copy& f) { return f.status == FrameStatus::complete; }

TEST(X11Screen, ListsThePrimaryMonitorInPoints) {
  Painter painter;
  auto listing = makeX11Screen()->displays();
  ASSERT_TRUE(listing);
  ASSERT_EQ(listing->displays.size(), 1u);
  auto chosen = chooseDisplay(listing->displays, listing->mainId);
  EXPECT_EQ(chosen->width, 1600);
  EXPECT_EQ(chosen->height, 900);

  painter.dpi("192");
  auto hiDpi = makeX11Screen()->displays();
  ASSERT_TRUE(hiDpi);
  ASSERT_EQ(hiDpi->displays.size(), 1u);
  EXPECT_EQ(hiDpi->displays[0].width, 800);
  EXPECT_EQ(hiDpi->displays[0].height, 450);
  EXPECT_EQ(hiDpi->displays[0].pixels.width, 1600);
}

TEST(X11Screen, NoDisplayIsUnreadable) {
  auto saved = std::string(std::getenv("DISPLAY"));
  setenv("DISPLAY", ":9999", 1);
  auto listing = makeX11Screen()->displays();
  setenv("DISPLAY", saved.c_str(), 1);
  ASSERT_FALSE(listing);
  EXPECT_NE(listing.error().what.find(":9999"), std::string::npos) << listing.error().what;
}

TEST(X11Screen, CompleteFramesOnChangeIdleFramesWhileStill) {
  Painter painter;
  auto screen = makeX11Screen(50ms);
  auto listing = screen->displays();
  Frames frames;
  ASSERT_TRUE(screen->start(listing->displays.at(0), {1600, 900}, false, frames.handler(), [](std::string) {}));
  ASSERT_TRUE(frames.waitFor(complete));
  ASSERT_TRUE(frames.waitFor([](const Frames::Copy& f) { return f.status == FrameStatus::idle && f.bgra.empty(); }));
  painter.window(100, 100, 300, 200, grey);
  auto changed = frames.waitFor(complete);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->width, 1600);
  EXPECT_TRUE(near(changed->at(250, 200), grey, 0));
  screen->stop();
}

TEST(X11Screen, UnwatchedOnlySignsOfLifeThenAFrameOfNowAtOnce) {
  Painter painter;
  auto patch = painter.window(100, 100, 300, 200, grey);
  auto screen = makeX11Screen(50ms);
  Frames frames;
  screen->watch(false);
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, true, frames.handler(), [](std::string) {}));
  int grabbed = 0;
  for (auto colour : {red, green, blue}) {
    painter.repaint(patch, colour);
    painter.pointerTo(200 + colour.g, 300);
    ASSERT_TRUE(frames.waitFor([&](const Frames::Copy& f) {
      grabbed += complete(f);
      return f.status == FrameStatus::idle;
    }));
  }
  EXPECT_EQ(grabbed, 0);
  screen->watch(true);
  auto now = frames.waitFor(complete);
  ASSERT_TRUE(now);
  EXPECT_TRUE(near(now->at(150, 110), blue, 0));
  screen->stop();
}

// Someone drawing without a pause, on a connection and a thread of their own.
class KeepDrawing {
 public:
  KeepDrawing()
      : user_([this] {
          Painter painter;
          auto patch = painter.window(100, 100, 800, 600, grey);
          for (int i = 0; drawing_; ++i) painter.repaint(patch, i % 2 ? green : blue);
        }) {}
  ~KeepDrawing() {
    drawing_ = false;
    user_.join();
  }

 private:
  std::atomic<bool> drawing_ = true;
  std::thread user_;
};

// Drawing goes on while a frame is grabbed; what it changes must bring the next frame.
TEST(X11Screen, AScreenThatKeepsChangingKeepsGivingFrames) {
  KeepDrawing user;
  auto screen = makeX11Screen(50ms);
  Frames frames;
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, false, frames.handler(), [](std::string) {}));
  for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(frames.waitFor(complete)) << "frame " << frame;
  screen->stop();
}

TEST(X11Screen, AFrameAfterTheFirstListsTheRowsThatChanged) {
  Painter painter;
  auto patch = painter.window(100, 300, 300, 40, grey);
  auto screen = makeX11Screen(50ms);
  Frames frames;
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, false, frames.handler(), [](std::string) {}));
  auto first = frames.waitFor(complete);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->changed.empty()) << "the first frame is whole";
  painter.repaint(patch, green);
  auto changed = frames.waitFor([](const Frames::Copy& f) { return complete(f) && near(f.at(150, 310), green, 0); });
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->changed, (std::vector<Rows>{{300, 340}}));
  screen->stop();
}

TEST(X11Screen, ThePointerIsDrawnExactlyWhileShown) {
  Painter painter;
  painter.window(0, 0, 1600, 900, grey);
  painter.pointerTo(400, 300);
  auto screen = makeX11Screen(50ms);
  Frames frames;
  auto drawnAt = [](const Frames::Copy& f, int x0, int y0) {
    for (int y = y0 - 20; y < y0 + 20; ++y)
      for (int x = x0 - 20; x < x0 + 20; ++x)
        if (!near(f.at(x, y), grey, 0)) return true;
    return false;
  };
  auto pointerDrawn = [&](const Frames::Copy& f) { return drawnAt(f, 400, 300); };
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, false, frames.handler(), [](std::string) {}));
  auto hidden = frames.waitFor([](const Frames::Copy& f) { return complete(f) && near(f.at(10, 10), grey, 0); });
  ASSERT_TRUE(hidden);
  EXPECT_FALSE(pointerDrawn(*hidden));
  screen->showCursor(true);
  EXPECT_TRUE(frames.waitFor([&](const Frames::Copy& f) { return complete(f) && pointerDrawn(f); }));
  // Moved, it leaves nothing behind, though the still screen is not read again: what it covered
  // is put back.
  painter.pointerTo(800, 600);
  auto moved = frames.waitFor([&](const Frames::Copy& f) { return complete(f) && drawnAt(f, 800, 600); });
  ASSERT_TRUE(moved);
  EXPECT_FALSE(pointerDrawn(*moved));
  screen->showCursor(false);
  EXPECT_TRUE(frames.waitFor([&](const Frames::Copy& f) { return complete(f) && !drawnAt(f, 800, 600); }));
  screen->stop();
}

TEST(X11Screen, AScaledGrabComesAtTheOutputSizeWithThePointerWhereItIs) {
  Painter painter;
  painter.quarters();
  painter.pointerTo(1200, 600);
  auto screen = makeX11Screen(50ms);
  Frames frames;
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {800, 450}, true, frames.handler(), [](std::string) {}));
  auto frame = frames.waitFor(complete);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 800);
  EXPECT_EQ(frame->height, 450);
  EXPECT_TRUE(near(frame->at(200, 110), red));
  EXPECT_TRUE(near(frame->at(600, 340), yellow));
  bool pointerNearHalfWay = false;
  for (int y = 295; y < 315; ++y)
    for (int x = 595; x < 615; ++x) pointerNearHalfWay |= !near(frame->at(x, y), yellow, 0);
  EXPECT_TRUE(pointerNearHalfWay);
  screen->stop();
}

TEST(X11Screen, WindowsGoOffscreenOnlyWhileAnAppWindowIsUp) {
  Painter painter;
  painter.quarters();
  auto other = painter.window(1000, 150, 200, 100, grey, "Other");
  auto screen = makeX11Screen(50ms);
  Frames frames;
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, false, frames.handler(), [](std::string) {}));
  ASSERT_TRUE(frames.waitFor(complete));
  EXPECT_FALSE(painter.offscreen(other));

  auto app = painter.window(300, 150, 200, 100, magenta, "Vistrelo");
  ASSERT_TRUE(frames.waitFor([](const Frames::Copy& f) { return complete(f) && near(f.at(400, 200), red, 0); }));
  EXPECT_TRUE(painter.offscreen(other));
  EXPECT_TRUE(frames.waitFor([](const Frames::Copy& f) { return f.status == FrameStatus::idle; }))
      << "composing a frame changes nothing by itself";

  painter.remove(app);
  EXPECT_TRUE(frames.waitFor([&](const Frames::Copy& f) { return complete(f) && !painter.offscreen(other); }));
  screen->stop();
}

// Every frame is checked, also those a grab takes between the map and the notice of it.
TEST(X11Screen, AnAppWindowMappedWhileStreamingIsInNoFrameWhicheverComesFirstOfMapAndDamage) {
  Painter painter;
  painter.quarters();
  auto ticker = painter.window(1000, 600, 100, 100, grey);
  auto screen = makeX11Screen(50ms);
  Frames frames;
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, false, frames.handler(), [](std::string) {}));
  int framesWithTheApp = 0;
  auto showing = [&](Colour tick) {
    return [&, tick](const Frames::Copy& f) {
      if (!complete(f)) return false;
      framesWithTheApp += near(f.at(400, 200), magenta, 0) || near(f.at(400, 200), blue, 0);
      return near(f.at(1050, 650), tick, 0);
    };
  };
  for (int round = 0; round < 8; ++round) {
    bool mapFirst = round % 2 == 0;
    Colour tick = round % 4 < 2 ? green : yellow;
    if (!mapFirst) painter.repaint(ticker, tick);
    auto app = painter.window(300, 150, 200, 100, magenta, "Vistrelo");
    auto inner = painter.window(20, 20, 60, 60, blue, nullptr, app);  // drawn into at once
    if (mapFirst) painter.repaint(ticker, tick);
    ASSERT_TRUE(frames.waitFor(showing(tick)));
    painter.repaint(inner, magenta);
    painter.remove(app);
    painter.repaint(ticker, white);
    ASSERT_TRUE(frames.waitFor(showing(white)));
  }
  EXPECT_EQ(framesWithTheApp, 0);
  screen->stop();
}

TEST(X11Screen, ADesktopScaleChangeAloneStopsTheGrabSoItIsSizedAfresh) {
  Painter painter;
  auto patch = painter.window(100, 100, 300, 200, grey);
  auto screen = makeX11Screen(50ms);
  Frames frames;
  std::promise<std::string> stopped;
  auto why = stopped.get_future();
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, false, frames.handler(),
                          [&](std::string reason) { stopped.set_value(reason); }));
  ASSERT_TRUE(frames.waitFor(complete));
  painter.dpi("96");  // the same scale said out loud: nothing to do
  painter.repaint(patch, green);
  ASSERT_TRUE(frames.waitFor([](const Frames::Copy& f) { return complete(f) && near(f.at(150, 150), green, 0); }));
  EXPECT_NE(why.wait_for(0s), std::future_status::ready);
  painter.dpi("192");
  ASSERT_EQ(why.wait_for(patience), std::future_status::ready);
  EXPECT_EQ(why.get(), "desktop scale changed");
  screen->stop();
}

TEST(X11Screen, AnXServerGoingAwayStopsTheGrabNotTheProcess) {
  auto own = std::make_unique<test::Xvfb>("640x480x24");
  auto saved = std::string(std::getenv("DISPLAY"));
  setenv("DISPLAY", own->display().c_str(), 1);
  auto screen = makeX11Screen(50ms);
  setenv("DISPLAY", saved.c_str(), 1);
  Frames frames;
  std::promise<std::string> stopped;
  ASSERT_TRUE(screen->start(screen->displays()->displays.at(0), {1600, 900}, false, frames.handler(),
                          [&](std::string why) { stopped.set_value(why); }));
  ASSERT_TRUE(frames.waitFor(complete));
  own.reset();
  auto why = stopped.get_future();
  ASSERT_EQ(why.wait_for(patience), std::future_status::ready);
  EXPECT_THAT(why.get(), ::testing::MatchesRegex("the connection to the X display :[0-9]+ was lost \\(its X server ended\\)"));
  screen->stop();
}

// The capturer on the real back end, with q run by the test.
class Streamed : public ::testing::Test {
 protected:
  Streamed() { capture.seams.control = [](Task task) { task(); }; }

  struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Colour at(int x, int y) const {
      const auto* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      return {p[0], p[1], p[2]};
    }
  };

  static std::optional<Picture> decode(const std::string& jpeg) {
    auto* tj = tjInitDecompress();
    Picture picture;
    int subsampling = 0, colours = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
    bool ok = tjDecompressHeader3(tj, bytes, jpeg.size(), &picture.width, &picture.height, &subsampling, &colours) == 0;
    if (ok) {
      picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
      ok = tjDecompress2(tj, bytes, jpeg.size(), picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(tj);
    return ok ? std::optional(picture) : std::nullopt;
  }

  // Runs q until a newly published picture passes the test.
  std::optional<Picture> pictureWhere(const std::function<bool(const Picture&)>& test) {
    auto deadline = Clock::now() + patience;
    Chunk seen;
    while (Clock::now() < deadline) {
      q.run_for(10ms);
      if (!capture.latest || capture.latest->jpeg == seen) continue;
      seen = capture.latest->jpeg;
      auto picture = decode(*seen);
      if (picture && test(*picture)) return picture;
    }
    return std::nullopt;
  }

  std::shared_ptr<Capturer> begin() {
    auto capturer = std::make_shared<Capturer>(server, capture, makeX11Screen(50ms));
    EXPECT_TRUE(capturer->begin(false));
    return capturer;
  }

  asio::io_context q;
  asio::executor_work_guard<asio::io_context::executor_type> busy = asio::make_work_guard(q);
  Server server{.q = q};
  Capture capture;
};

TEST_F(Streamed, TheJpegShowsTheScreenAtItsOutputSize) {
  Painter painter;
  painter.quarters();
  painter.dpi("192");
  auto capturer = begin();
  auto picture = pictureWhere([](const Picture& p) { return near(p.at(200, 110), red); });
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 800);
  EXPECT_EQ(picture->height, 450);
  EXPECT_TRUE(near(picture->at(600, 110), green));
  EXPECT_TRUE(near(picture->at(200, 340), blue));
  EXPECT_TRUE(near(picture->at(600, 340), yellow));
}

// Each picture is spliced from the bands that changed and those kept: it must be the very file
// a whole encode of the screen as it is makes.
TEST_F(Streamed, ACaretBlinkingGivesPicturesOfTheScreenAsItIs) {
  Painter painter;
  painter.quarters();
  auto caret = painter.window(420, 195, 2, 20, grey);
  auto capturer = begin();
  ASSERT_TRUE(pictureWhere([](const Picture& p) { return near(p.at(200, 110), red); }));
  for (int blink = 0; blink < 6; ++blink) {
    auto colour = blink % 2 ? grey : white;
    painter.repaint(caret, colour);
    ASSERT_TRUE(pictureWhere([&](const Picture& p) { return near(p.at(421, 205), colour, 60); }));
    auto pixels = painter.screen(1600, 900);
    JpegEncoder whole;
    auto expected = whole.encode(Frame{FrameStatus::complete, pixels.data(), 1600, 900, 1600 * 4}, {1600, 900});
    ASSERT_TRUE(expected);
    EXPECT_EQ(*capture.latest->jpeg, *expected) << "blink " << blink;
  }
}

TEST_F(Streamed, TheAppsWindowsAndTheirFramesAreLeftOutWhileTheScreenShowsThem) {
  Painter painter;
  painter.quarters();
  painter.window(300, 150, 200, 100, magenta, "Vistrelo");
  auto frame = painter.window(1000, 550, 200, 100, grey);  // a window manager's frame around an app window
  painter.window(10, 10, 180, 80, magenta, "Vistrelo", frame);
  painter.window(1000, 150, 200, 100, magenta, "Other");
  auto capturer = begin();
  auto picture = pictureWhere([](const Picture& p) { return near(p.at(400, 200), red); });
  ASSERT_TRUE(picture);
  EXPECT_TRUE(near(picture->at(1100, 600), yellow));
  EXPECT_TRUE(near(picture->at(1100, 200), magenta));  // someone else's window stays
  EXPECT_TRUE(near(painter.shown(400, 200), magenta, 0));
  EXPECT_TRUE(near(painter.shown(1100, 600), magenta, 0));
}

TEST_F(Streamed, TheAppsWindowsAreLeftOutOfAScaledPictureToo) {
  Painter painter;
  painter.quarters();
  painter.dpi("192");
  painter.window(300, 150, 200, 100, magenta, "Vistrelo");
  auto capturer = begin();
  auto picture = pictureWhere([](const Picture& p) { return near(p.at(200, 100), red); });
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 800);
  EXPECT_TRUE(near(picture->at(600, 340), yellow));
  EXPECT_TRUE(near(painter.shown(400, 200), magenta, 0));
}

// Under the curtain the phone sees the desktop as it is: its background, and a panel that holds
// the app's tray icon, over which the curtain stands as the window manager keeps docks above it.
TEST_F(Streamed, UnderTheAppsWindowsTheDesktopBackgroundAndAPanelHoldingTheIconShow) {
  struct Case {
    const char* name;
    std::function<void(Painter&)> paint;
  };
  const Case cases[] = {
      {"a root colour", [](Painter& p) { p.rootColour(teal); }},
      {"a wallpaper over another root colour", [](Painter& p) { p.rootColour(white); p.wallpaper(teal); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Painter painter;
    c.paint(painter);
    painter.window(0, 0, 1600, 900, magenta, "Vistrelo");
    auto panel = painter.window(0, 0, 1600, 40, grey, "Panel");
    painter.window(1560, 4, 32, 32, blue, "Vistrelo", panel);
    auto capturer = begin();
    auto picture = pictureWhere([](const Picture& p) { return !near(p.at(800, 450), magenta); });
    ASSERT_TRUE(picture);
    EXPECT_TRUE(near(picture->at(800, 450), teal));
    EXPECT_TRUE(near(picture->at(700, 20), grey));
    EXPECT_TRUE(near(picture->at(1576, 20), blue)) << "the icon stays in its panel";
    EXPECT_TRUE(near(painter.shown(800, 450), magenta, 0));
  }
}

// A window that takes the app's class only once it is up gives no notice of it.
// The phone uses the desktop beneath the curtain: what changes there must reach it.
TEST_F(Streamed, ChangesBeneathAnAppWindowThatCoversThemStillReachThePicture) {
  Painter painter;
  auto beneath = painter.window(300, 150, 200, 100, red);
  painter.window(0, 0, 1600, 900, magenta, "Vistrelo");
  auto capturer = begin();
  ASSERT_TRUE(pictureWhere([](const Picture& p) { return near(p.at(400, 200), red); }));
  painter.repaint(beneath, green);
  EXPECT_TRUE(pictureWhere([](const Picture& p) { return near(p.at(400, 200), green); }));
}

TEST_F(Streamed, RefilterPicksUpWindowsThatBecomeTheAppsLater) {
  Painter painter;
  painter.quarters();
  auto capturer = begin();
  ASSERT_TRUE(pictureWhere([](const Picture& p) { return near(p.at(400, 200), red); }));
  auto later = painter.window(300, 150, 200, 100, magenta, "Later");
  ASSERT_TRUE(pictureWhere([](const Picture& p) { return near(p.at(400, 200), magenta); }));
  painter.setClass(later, "Vistrelo");
  capturer->refilter();
  EXPECT_TRUE(pictureWhere([](const Picture& p) { return near(p.at(400, 200), red); }));
  EXPECT_TRUE(near(painter.shown(400, 200), magenta, 0));
}

}  // namespace
}  // namespace vistrelo
