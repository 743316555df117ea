#include "server/backend/x11/display_control.h"

#include <string_view>

#include "server/backend/x11/x11_errors.h"
#include "server/capture/closed_lid.h"

// Xlib last: its macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/dpms.h>

namespace vistrelo {
namespace {

// The virtual display's physical size, which X clients read its resolution from.
constexpr int virtualWidthMm = 340;
constexpr int virtualHeightMm = 220;
constexpr int outputsLookedAt = 16;

class X11VirtualDisplay final : public VirtualDisplay {
 public:
  X11VirtualDisplay(::Display* dpy, Atom name) : dpy_(dpy), name_(name) {}
  ~X11VirtualDisplay() override {
    XRRDeleteMonitor(dpy_, DefaultRootWindow(dpy_), name_);
    XSync(dpy_, False);
  }

 private:
  ::Display* dpy_;
  Atom name_;
};

class X11DisplayControl final : public DisplayControl {
 public:
  X11DisplayControl() { quietX11Errors(); }
  ~X11DisplayControl() override { closeDisplay(dpy_, lost_); }

  // Without any X display there is nothing awake to be stuck on.
  bool asleep() override {
    if (!connected()) return true;
    int event = 0, error = 0;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSQueryExtension(dpy_, &event, &error) || !DPMSInfo(dpy_, &level, &enabled)) return false;
    return enabled && level != DPMSModeOn;
  }

  int otherActiveDisplays() override {
    if (!connected()) return 0;
    auto* resources = XRRGetScreenResourcesCurrent(dpy_, DefaultRootWindow(dpy_));
    if (!resources) return 0;
    int count = 0;
    for (int i = 0; i < std::min(resources->noutput, outputsLookedAt); ++i) {
      auto* output = XRRGetOutputInfo(dpy_, resources, resources->outputs[i]);
      if (!output) continue;
      if (output->connection == RR_Connected && output->crtc && !isBuiltIn(std::string_view(output->name, output->nameLen)))
        ++count;
      XRRFreeOutputInfo(output);
    }
    XRRFreeScreenResources(resources);
    return count;
  }

  std::unique_ptr<VirtualDisplay> addVirtualDisplay() override {
    if (!connected()) return nullptr;
    auto* monitor = XRRAllocateMonitor(dpy_, 0);
    if (!monitor) return nullptr;
    auto name = XInternAtom(dpy_, std::string(appWindowClass).c_str(), False);
    monitor->name = name;
    monitor->primary = True;
    monitor->automatic = False;
    monitor->x = 0;
    monitor->y = 0;
    monitor->width = virtualDisplayWidth;
    monitor->height = virtualDisplayHeight;
    monitor->mwidth = virtualWidthMm;
    monitor->mheight = virtualHeightMm;
    XErrorTrap trap(dpy_);
    XRRSetMonitor(dpy_, DefaultRootWindow(dpy_), monitor);
    XRRFreeMonitors(monitor);
    if (trap.failed()) return nullptr;
    return std::make_unique<X11VirtualDisplay>(dpy_, name);
  }

 private:
  // Opens the display on first use and again after it went away.
  bool connected() {
    if (dpy_ && lost_) {
      closeDisplay(dpy_, lost_);
      dpy_ = nullptr;
    }
    if (!dpy_) {
      lost_ = false;
      dpy_ = XOpenDisplay(nullptr);
      if (dpy_) onConnectionLost(dpy_, &lost_);
    }
    return dpy_ != nullptr;
  }

  ::Display* dpy_ = nullptr;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<DisplayControl> makeX11DisplayControl() { return std::make_unique<X11DisplayControl>(); }

}  // namespace vistrelo
