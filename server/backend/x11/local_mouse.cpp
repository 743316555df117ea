#include "server/backend/x11/local_mouse.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "server/backend/x11/x11_errors.h"

namespace vistrelo {

LocalMouseWatcher::~LocalMouseWatcher() {
  if (thread_.joinable()) {
    char stop = 1;
    (void)!write(stop_[1], &stop, 1);
    thread_.join();
  }
  for (int fd : stop_) {
    if (fd >= 0) close(fd);
  }
  disconnect();
}

LocalMouseWatcher::LocalMouseWatcher(const char* display) {
  if (display) displayName_ = display;
}

bool LocalMouseWatcher::start(std::function<void()> onLocalUse) {
  if (pipe2(stop_, O_CLOEXEC) != 0) return false;
  const bool watching = connect();
  onLocalUse_ = std::move(onLocalUse);
  thread_ = std::thread([this] {
    // Linux keeps 15 characters of a thread's name: "vistrelo.localmouse" shows as "vistrelo.localm".
    pthread_setname_np(pthread_self(), std::string("vistrelo.localmouse").substr(0, 15).c_str());
    run();
  });
  return watching;
}

bool LocalMouseWatcher::connect() {
  display_ = XOpenDisplay(displayName_ ? displayName_->c_str() : nullptr);
  if (!display_) return false;
  quietX11Errors();
  onConnectionLost(display_, &lost_);
  int event, error, major = 2, minor = 2;
  if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error) ||
      XIQueryVersion(display_, &major, &minor) != Success) {
    disconnect();
    return false;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawMotion);
  XISetMask(bits, XI_RawButtonPress);  // wheels are buttons too
  XIEventMask raw{XIAllMasterDevices, sizeof bits, bits};
  unsigned char hierarchyBits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(hierarchyBits, XI_HierarchyChanged);
  XIEventMask hierarchy{XIAllDevices, sizeof hierarchyBits, hierarchyBits};
  XIEventMask masks[] = {raw, hierarchy};
  XISelectEvents(display_, DefaultRootWindow(display_), masks, 2);
  readDevices();
  XSync(display_, False);
  return true;
}

void LocalMouseWatcher::disconnect() {
  closeDisplay(display_, lost_);
  display_ = nullptr;
  lost_ = false;
}

// The XTest devices are where every XTest client's events, ours among them, enter.
void LocalMouseWatcher::readDevices() {
  int count = 0;
  XIDeviceInfo* devices = XIQueryDevice(display_, XIAllDevices, &count);
  xtestDevices_.clear();
  for (int i = 0; i < count; ++i) {
    if (std::strstr(devices[i].name, "XTEST")) xtestDevices_.push_back(devices[i].deviceid);
  }
  if (devices) XIFreeDeviceInfo(devices);
}

void LocalMouseWatcher::run() {
  while (true) {
    if (display_ || connect()) {
      if (!watch()) return;
      disconnect();
    }
    if (stopRequested(reconnectDelay)) return;
  }
}

// Reports local use until asked to stop (false) or until the display goes away (true).
bool LocalMouseWatcher::watch() {
  pollfd fds[] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
  while (true) {
    while (!lost_ && XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.xcookie.type != GenericEvent || event.xcookie.extension != opcode_ ||
          !XGetEventData(display_, &event.xcookie)) {
        continue;
      }
      if (event.xcookie.evtype == XI_HierarchyChanged) {
        readDevices();
      } else {
        int source = static_cast<XIRawEvent*>(event.xcookie.data)->sourceid;
        if (std::ranges::find(xtestDevices_, source) == xtestDevices_.end()) onLocalUse_();
      }
      XFreeEventData(display_, &event.xcookie);
    }
    if (lost_) return true;
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (fds[1].revents) return false;
  }
}

bool LocalMouseWatcher::stopRequested(std::chrono::milliseconds wait) const {
  pollfd stop{stop_[0], POLLIN, 0};
  return poll(&stop, 1, static_cast<int>(wait.count())) > 0;
}

}  // namespace vistrelo
