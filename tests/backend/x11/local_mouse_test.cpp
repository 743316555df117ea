#include "server/backend/x11/local_mouse.h"

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "tests/support/xvfb.h"

namespace vistrelo {
namespace {

using namespace std::chrono_literals;

test::Xvfb& xvfb() {
  static test::Xvfb server("1280x800x24");
  return server;
}

// Posts pointer events the way the server does (XTest) and the way a real device does: the X
// server's own pointer device, driven through the XTest device extension, is not an XTest device.
class Pointers {
 public:
  explicit Pointers(const std::string& name = xvfb().display()) : display_(XOpenDisplay(name.c_str())) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      if (devices[i].use == XISlavePointer && !std::strstr(devices[i].name, "XTEST")) {
        device_ = XOpenDevice(display_, devices[i].deviceid);
      }
    }
    XIFreeDeviceInfo(devices);
  }
  ~Pointers() {
    if (device_) XCloseDevice(display_, device_);
    XCloseDisplay(display_);
  }
  [[nodiscard]] bool ok() const { return device_ != nullptr; }
  void ours(int x) {
    XTestFakeMotionEvent(display_, -1, x, 10, CurrentTime);
    XTestFakeButtonEvent(display_, 4, True, CurrentTime);
    XTestFakeButtonEvent(display_, 4, False, CurrentTime);
    XSync(display_, False);
  }
  void local(int x) {
    int axes[] = {x, 20};
    XTestFakeDeviceMotionEvent(display_, device_, False, 0, axes, 2, CurrentTime);
    XSync(display_, False);
  }
  void localButton() {
    XTestFakeDeviceButtonEvent(display_, device_, 1, True, nullptr, 0, CurrentTime);
    XTestFakeDeviceButtonEvent(display_, device_, 1, False, nullptr, 0, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  XDevice* device_ = nullptr;
};

class LocalUse {
 public:
  void note() {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lock(mutex_);
    ++count_;
    thread_ = name;
    changed_.notify_all();
  }
  int waitFor(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
    return count_;
  }
  std::string thread() {
    std::lock_guard lock(mutex_);
    return thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
  std::string thread_;
};

TEST(LocalMouse, OnlyOtherDevicesCountAsLocalUse) {
  Pointers pointers;
  ASSERT_TRUE(pointers.ok());
  LocalUse use;
  LocalMouseWatcher watcher(xvfb().display().c_str());
  ASSERT_TRUE(watcher.start([&] { use.note(); }));
  for (int x = 0; x < 20; ++x) pointers.ours(100 + x);
  pointers.local(300);
  // Events arrive in order: once the second local event is seen, every XTest one was seen too.
  pointers.localButton();
  EXPECT_EQ(use.waitFor(2), 2) << "a motion and a button press";
  EXPECT_EQ(use.thread(), "vistrelo.localm") << "the first 15 characters of vistrelo.localmouse";
}

TEST(LocalMouse, WatchingGoesOnOnTheNextXServer) {
  std::optional<test::Xvfb> x;
  auto display = test::startHighDisplay(x, "1280x800x24");
  ASSERT_FALSE(display.empty());
  LocalUse use;
  LocalMouseWatcher watcher(display.c_str());
  ASSERT_TRUE(watcher.start([&] { use.note(); }));
  x.reset();
  x.emplace("1280x800x24", std::vector<std::string>{display});
  ASSERT_EQ(x->display(), display);
  Pointers pointers(display);
  ASSERT_TRUE(pointers.ok());
  // The watcher connects again within reconnectDelay; until then the motions go unseen.
  for (int moves = 0; moves < 100 && use.waitFor(1, 100ms) == 0; ++moves) pointers.local(300 + moves);
  EXPECT_GE(use.waitFor(1, 0ms), 1);
}

}  // namespace
}  // namespace vistrelo
