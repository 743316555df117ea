#pragma once
// A small X client that records the input it receives: one window over the whole screen with
// the keyboard focus, its own copy of the keyboard map, and a thread that reads its events.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vistrelo::test {

/// One received event: its type (KeyPress, ButtonPress, MotionNotify...), the keysym of a key
/// or the number of a button, where the pointer was and which buttons and modifiers were held.
struct XRecord {
  int type = 0;
  unsigned long detail = 0;
  int x = 0;
  int y = 0;
  unsigned state = 0;
  unsigned long time = 0;
  std::chrono::steady_clock::time_point received;
};

class XRecorder {
 public:
  explicit XRecorder(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
    if (!display_) return;
    int opcode, error, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display_, &opcode, &xkbEvent_, &error, &major, &minor)) {
      unsigned mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
      XkbSelectEvents(display_, XkbUseCoreKbd, mask, mask);
    }
    int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, DisplayWidth(display_, screen),
                            DisplayHeight(display_, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display_, window_);
    XSync(display_, False);
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    loadKeymap();
    XSync(display_, False);
    if (pipe(stop_) != 0) return;
    thread_ = std::thread([this] { run(); });
  }
  ~XRecorder() {
    if (thread_.joinable()) {
      char stop = 1;
      (void)!write(stop_[1], &stop, 1);
      thread_.join();
      close(stop_[0]);
      close(stop_[1]);
    }
    if (display_) XCloseDisplay(display_);
  }
  XRecorder(const XRecorder&) = delete;
  XRecorder& operator=(const XRecorder&) = delete;

  [[nodiscard]] bool ok() const { return thread_.joinable(); }

  /// Waits (at most ten seconds) until the records satisfy the condition; returns them.
  std::vector<XRecord> waitUntil(const std::function<bool(const std::vector<XRecord>&)>& done) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done(records_); });
    return records_;
  }
  /// Waits until this many records of one type arrived; returns the records of that type.
  std::vector<XRecord> waitFor(int type, std::size_t count) {
    auto all = waitUntil([&](const auto& records) { return ofType(records, type).size() >= count; });
    return ofType(all, type);
  }
  /// Waits until the keyboard map equals this one (as XGetKeyboardMapping gives it).
  bool waitForKeymap(const std::vector<KeySym>& keymap) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return keymap_ == keymap; });
  }
  [[nodiscard]] std::vector<KeySym> keymap() {
    std::lock_guard lock(mutex_);
    return keymap_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

  static std::vector<XRecord> ofType(const std::vector<XRecord>& records, int type) {
    std::vector<XRecord> matching;
    for (const auto& record : records) {
      if (record.type == type) matching.push_back(record);
    }
    return matching;
  }

 private:
  // Runs on the reader thread (and once in the constructor); the map is fetched at the
  // notification, before the key events that follow it are read.
  void loadKeymap() {
    int min, max, per;
    XDisplayKeycodes(display_, &min, &max);
    KeySym* keysyms = XGetKeyboardMapping(display_, static_cast<KeyCode>(min), max - min + 1, &per);
    std::lock_guard lock(mutex_);
    minKeycode_ = min;
    perKeycode_ = per;
    keymap_.assign(keysyms, keysyms + (max - min + 1) * per);
    XFree(keysyms);
    changed_.notify_all();
  }

  KeySym keysymOf(unsigned keycode, unsigned state) {
    std::lock_guard lock(mutex_);
    std::size_t at = (keycode - minKeycode_) * perKeycode_;
    KeySym plain = keymap_[at];
    KeySym shifted = perKeycode_ > 1 ? keymap_[at + 1] : NoSymbol;
    return (state & ShiftMask) && shifted != NoSymbol ? shifted : plain;
  }

  void run() {
    pollfd fds[] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    while (true) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        XRecord record{.type = event.type, .received = std::chrono::steady_clock::now()};
        switch (event.type) {
          case KeyPress:
          case KeyRelease:
            record.detail = keysymOf(event.xkey.keycode, event.xkey.state);
            record.x = event.xkey.x_root, record.y = event.xkey.y_root;
            record.state = event.xkey.state, record.time = event.xkey.time;
            break;
          case ButtonPress:
          case ButtonRelease:
            record.detail = event.xbutton.button;
            record.x = event.xbutton.x_root, record.y = event.xbutton.y_root;
            record.state = event.xbutton.state, record.time = event.xbutton.time;
            break;
          case MotionNotify:
            record.x = event.xmotion.x_root, record.y = event.xmotion.y_root;
            record.state = event.xmotion.state, record.time = event.xmotion.time;
            break;
          default:
            if (event.type == MappingNotify || event.type == xkbEvent_) loadKeymap();
            continue;
        }
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        changed_.notify_all();
      }
      poll(fds, 2, -1);
      if (fds[1].revents) return;
    }
  }

  Display* display_;
  Window window_ = 0;
  int xkbEvent_ = -1;
  int stop_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<XRecord> records_;
  std::vector<KeySym> keymap_;
  int minKeycode_ = 0;
  int perKeycode_ = 0;
  std::thread thread_;
};

}  // namespace vistrelo::test
