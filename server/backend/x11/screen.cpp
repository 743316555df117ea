#include "server/backend/x11/screen.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "base/x11/display_problem.h"
#include "server/backend/x11/app_windows.h"
#include "server/backend/x11/desktop_scale.h"
#include "server/backend/x11/root_background.h"
#include "server/backend/x11/x11_errors.h"
#include "server/capture/cursor_overlay.h"
#include "server/capture/jpeg_bands.h"

// Xlib last: its macros (Status, None, Bool) would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xrender.h>

namespace vistrelo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto frameInterval = std::chrono::microseconds(1'000'000 / 30);

Rect clampToScreen(Rect r, int screenWidth, int screenHeight) {
  int left = std::max(r.x, 0), top = std::max(r.y, 0);
  int right = std::min(r.x + r.width, screenWidth), bottom = std::min(r.y + r.height, screenHeight);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

bool viewable(::Display* dpy, Window window, XWindowAttributes& attributes) {
  return XGetWindowAttributes(dpy, window, &attributes) && attributes.map_state == IsViewable &&
         attributes.c_class == InputOutput;
}

class X11Screen final : public Screen {
 public:
  explicit X11Screen(std::chrono::milliseconds idleEvery) : idleEvery_(idleEvery) {
    quietX11Errors();
    dpy_ = XOpenDisplay(nullptr);
    if (dpy_) onConnectionLost(dpy_, &lost_);
    if (!dpy_) problem_ = unopenedDisplay();
  }

  ~X11Screen() override {
    stop();
    release();
    closeDisplay(dpy_, lost_);
  }

  Result<Listing> displays() override {
    if (!dpy_) return failure(problem_);
    Listing listing;
    auto root = DefaultRootWindow(dpy_);
    int screen = DefaultScreen(dpy_);
    auto scale = readDesktopScale(dpy_);
    int count = 0;
    auto* monitors = XRRGetMonitors(dpy_, root, True, &count);
    for (int i = 0; i < count; ++i) {
      const auto& m = monitors[i];
      auto pixels = clampToScreen({m.x, m.y, m.width, m.height}, DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen));
      if (pixels.width == 0 || pixels.height == 0) continue;
      listing.displays.push_back(inPoints(static_cast<std::uint32_t>(m.name), pixels, scale));
      if (m.primary) listing.mainId = static_cast<std::uint32_t>(m.name);
    }
    if (monitors) XRRFreeMonitors(monitors);
    if (!monitors) listing.displays.push_back(inPoints(1, {0, 0, DisplayWidth(dpy_, screen), DisplayHeight(dpy_, screen)}, scale));
    return listing;
  }

  Result<void> start(const Display& display, OutputSize size, bool showsCursor, FrameHandler onFrame,
                     StopHandler onStop) override {
    if (!dpy_) return failure("no X display");
    if (auto missing = missingExtension()) return failure(std::string(*missing) + " not available");
    rect_ = display.pixels;
    frame_ = {rect_.width, rect_.height};
    if (size.width < rect_.width && scaleInServer(size)) frame_ = size;
    cursor_ = showsCursor;
    onFrame_ = std::move(onFrame);
    onStop_ = std::move(onStop);
    auto root = DefaultRootWindow(dpy_);
    XErrorTrap trap(dpy_);
    if (!makeImage()) return failure("shared memory not available");
    damage_ = XDamageCreate(dpy_, root, XDamageReportNonEmpty);
    damaged_ = XFixesCreateRegion(dpy_, nullptr, 0);
    XSelectInput(dpy_, root, SubstructureNotifyMask | PropertyChangeMask);
    scale_ = readDesktopScale(dpy_);
    XRRSelectInput(dpy_, root, RRScreenChangeNotifyMask);
    excluded_ = appTopLevels(dpy_);
    if (trap.failed()) return failure("the X server refused the capture setup");
    faultIn();
    if (pipe(wake_) != 0) return failure("no wake-up pipe");
    thread_ = std::thread([this] { run(); });
    return {};
  }

  void showCursor(bool on) override {
    cursor_ = on;
    wake();
  }

  void watch(bool on) override {
    if (on && !watched_) freshFrameWanted_ = true;
    watched_ = on;
    wake();
  }

  void refilter() override {
    refilterWanted_ = true;
    wake();
  }

  void stop() override {
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    thread_.join();
  }

 private:
  std::optional<std::string_view> missingExtension() {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XShmQueryExtension(dpy_)) return "MIT-SHM";
    if (!XDamageQueryExtension(dpy_, &damageEvent_, &error)) return "DAMAGE";
    if (!XFixesQueryExtension(dpy_, &event, &error)) return "XFIXES";
    if (!XRenderQueryExtension(dpy_, &event, &error)) return "RENDER";
    if (!XRRQueryExtension(dpy_, &randrEvent_, &error)) return "RANDR";
    if (!XCompositeQueryExtension(dpy_, &event, &error) || !XCompositeQueryVersion(dpy_, &major, &minor) ||
        (major == 0 && minor < 2))
      return "Composite";
    return std::nullopt;
  }

  bool makeImage() {
    int screen = DefaultScreen(dpy_);
    image_ = XShmCreateImage(dpy_, DefaultVisual(dpy_, screen), DefaultDepth(dpy_, screen), ZPixmap, nullptr,
                             &shm_, frame_.width, frame_.height);
    if (!image_ || image_->bits_per_pixel != 32) return false;
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    if (shm_.shmid < 0) return false;
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
      shm_.shmaddr = image_->data = nullptr;
      return false;
    }
    shm_.readOnly = False;
    attached_ = XShmAttach(dpy_, &shm_);
    XSync(dpy_, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);  // freed once both sides detach, even after a crash
    return attached_;
  }

  // Writes and reads the whole shared frame once at the start, while nobody waits for it:
  // faulting in its pages on both sides on the first frame made the first viewer wait some
  // 6 ms longer for it. A read that fails here only leaves that to the first frame.
  void faultIn() {
    std::memset(image_->data, 0, static_cast<std::size_t>(image_->bytes_per_line) * image_->height);
    (void)grabRows(false, {0, frame_.height});
  }

  // The X server scales the picture as it copies it out: it reads the full-size screen once
  // anyway, and this process then reads only the smaller frame.
  bool scaleInServer(OutputSize size) {
    auto* format = XRenderFindVisualFormat(dpy_, DefaultVisual(dpy_, DefaultScreen(dpy_)));
    if (!format) return false;
    XErrorTrap trap(dpy_);
    XRenderPictureAttributes attributes{};
    attributes.subwindow_mode = IncludeInferiors;
    rootPicture_ = XRenderCreatePicture(dpy_, DefaultRootWindow(dpy_), format, CPSubwindowMode, &attributes);
    shrink(rootPicture_, size, rect_.x, rect_.y);
    scaled_ = XCreatePixmap(dpy_, DefaultRootWindow(dpy_), size.width, size.height,
                            DefaultDepth(dpy_, DefaultScreen(dpy_)));
    scaledPicture_ = XRenderCreatePicture(dpy_, scaled_, format, 0, nullptr);
    if (!trap.failed()) return true;
    freeScaling();
    return false;
  }

  // Makes a picture, used as a source, give the area at x, y scaled down to the output size.
  void shrink(Picture picture, OutputSize size, int x, int y) {
    XTransform transform{{{XDoubleToFixed(double(rect_.width) / size.width), 0, XDoubleToFixed(x)},
                          {0, XDoubleToFixed(double(rect_.height) / size.height), XDoubleToFixed(y)},
                          {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(dpy_, picture, &transform);
    XRenderSetPictureFilter(dpy_, picture, FilterBilinear, nullptr, 0);
  }

  void freeScaling() {
    if (scaledPicture_) XRenderFreePicture(dpy_, scaledPicture_);
    if (scaled_) XFreePixmap(dpy_, scaled_);
    if (rootPicture_) XRenderFreePicture(dpy_, rootPicture_);
    scaledPicture_ = rootPicture_ = scaled_ = 0;
  }

  [[nodiscard]] bool scaling() const { return scaled_ != 0; }

  void release() {
    if (dpy_ && !lost_) {
      freeScaling();
      redirect(false);
      if (damage_) XDamageDestroy(dpy_, damage_);
      if (damaged_) XFixesDestroyRegion(dpy_, damaged_);
      if (attached_) XShmDetach(dpy_, &shm_);
      XSync(dpy_, False);
    }
    if (shm_.shmaddr) shmdt(shm_.shmaddr);
    if (image_) {
      image_->data = nullptr;
      XDestroyImage(image_);
    }
    if (cursorImage_) XFree(cursorImage_);
    if (wake_[0] >= 0) close(wake_[0]), close(wake_[1]);
  }

  void wake() {
    if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
  }

  void run() {
    pthread_setname_np(pthread_self(), "vistrelo.cap");
    auto lastCallback = Clock::now(), lastFrame = lastCallback - std::chrono::hours(1);
    bool dirty = true, drawnCursor = cursor_;
    while (!stopping_) {
      if (!drainEvents(dirty)) return;
      if (refilterWanted_.exchange(false) || windowsChanged_) {
        excluded_ = appTopLevels(dpy_);
        windowsChanged_ = windowAppeared_ = false;
        dirty = wholeNext_ = true;
      }
      bool watched = watched_, cursor = cursor_ && watched;
      if (freshFrameWanted_.exchange(false)) dirty = wholeNext_ = true;
      if (cursor != drawnCursor) dirty = wholeNext_ = true;
      if (cursor && pointerMoved()) dirty = true;
      auto now = Clock::now();
      if (watched && dirty && now - lastFrame >= frameInterval) {
        dirty = false;  // what is drawn from here on is for the next frame
        bool composed = redirected_;
        takeChanges(cursor);
        bool grabbed = grab(cursor);
        if (composed || redirected_) changed_.clear();
        if (!drainEvents(dirty)) return;
        // The X server sends the notice of a window mapped before the grab ahead of the grab's
        // reply, so a window that may be in this frame but was not left out is known by now.
        if (grabbed && !windowAppeared_) {
          onFrame_(Frame{FrameStatus::complete, reinterpret_cast<const std::uint8_t*>(image_->data), frame_.width,
                         frame_.height, image_->bytes_per_line, changed_});
          lastFrame = lastCallback = now;
          wholeNext_ = false;
          drawnCursor = cursor;
        } else {
          dirty = wholeNext_ = true;  // the changes taken for this frame went with it
        }
      } else if (now - lastCallback >= idleEvery_) {
        // A round trip first: a sign of life must mean the X server still answers, so that a
        // stuck one is told from a still or unwatched screen.
        XSync(dpy_, False);
        onFrame_(Frame{});
        lastCallback = now;
      }
      // Within a frame interval of the last frame, no news from the X server can bring the next
      // one sooner, so it waits in the socket until the interval ends: waking for the first
      // notice of a change, only to sleep again until then, cost a sixth of a small frame.
      bool waiting = watched && (dirty || now < lastFrame + frameInterval);
      sleepUntil(waiting ? lastFrame + frameInterval : lastCallback + idleEvery_, cursor, !waiting);
    }
  }

  // Takes every pending event; false when the grab cannot go on.
  bool drainEvents(bool& dirty) {
    while (!lost_ && XPending(dpy_)) {
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == damageEvent_ + XDamageNotify) dirty = damageSeen_ = true;
      noteWindowChange(event);
      if (event.type == randrEvent_ + RRScreenChangeNotify) {
        onStop_("display configuration changed");
        return false;
      }
      // The display's size in points, and so the stream's, follows the desktop scale.
      if (event.type == PropertyNotify && event.xproperty.atom == XA_RESOURCE_MANAGER &&
          readDesktopScale(dpy_) != scale_) {
        onStop_("desktop scale changed");
        return false;
      }
    }
    if (lost_) onStop_("the connection to the X display " + std::string(DisplayString(dpy_)) + " was lost (its X server ended)");
    return !lost_;
  }

  // The rows of the frame that changed since the last one: the screen's damage, and where the
  // pointer was drawn and is now; none when the whole frame must go. Changes from here on raise
  // a new notify.
  void takeChanges(bool cursor) {
    changed_.clear();
    damagedRows_.clear();
    takeDamage();
    if (wholeNext_) return;
    changed_ = damagedRows_;
    if (cursor) {
      if (pointerRows_) changed_.push_back(inFrame(*pointerRows_));
      if (cursorImage_)
        changed_.push_back(inFrame(displayRows(cursorImage_->y - cursorImage_->yhot, cursorImage_->height)));
    }
  }

  // The screen's damage since the last frame, as rows of the frame. With no notice of any since
  // then there is none, and no round trip asks for it: a notice still on its way brings the
  // next frame. That round trip was a sixth of what a frame of the pointer moving alone cost.
  void takeDamage() {
    if (!damageSeen_ && !wholeNext_) return;
    damageSeen_ = false;
    XDamageSubtract(dpy_, damage_, 0, damaged_);
    for (const auto& [window, damage] : windowDamage_) XDamageSubtract(dpy_, damage, 0, 0);
    if (wholeNext_) return;
    int count = 0;
    auto* rectangles = XFixesFetchRegion(dpy_, damaged_, &count);
    for (int i = 0; i < count; ++i) {
      const auto& r = rectangles[i];
      if (r.x < rect_.x + rect_.width && r.x + r.width > rect_.x) damagedRows_.push_back(inFrame(displayRows(r.y, r.height)));
    }
    if (rectangles) XFree(rectangles);
  }

  // Rows of the display as rows of the frame, which the server may scale.
  Rows inFrame(Rows rows) const { return scaling() ? scaledRows(rows, rect_.height, frame_.height) : rows; }

  // Rows of the screen as rows of the display, cut to it.
  Rows displayRows(int y, int height) const {
    return {std::clamp(y - rect_.y, 0, rect_.height), std::clamp(y + height - rect_.y, 0, rect_.height)};
  }

  // Offscreen, a window drawn beneath an app window changes nothing on the screen, so the root
  // hears nothing of it; its own damage says it changed.
  void followDamage(Window window) {
    if (!windowDamage_.contains(window)) windowDamage_[window] = XDamageCreate(dpy_, window, XDamageReportNonEmpty);
  }

  void forgetWindowDamage() {
    XErrorTrap trap(dpy_);  // the windows gone since took their damage along
    for (const auto& [window, damage] : windowDamage_) XDamageDestroy(dpy_, damage);
    (void)trap.failed();
    windowDamage_.clear();
  }

  // A window that appears among the root's children may be an app window; one that goes leaves
  // the list of left-out windows stale. The unseen background window is neither.
  void noteWindowChange(const XEvent& event) {
    bool appeared = event.type == MapNotify || event.type == ReparentNotify;
    if (!appeared && event.type != UnmapNotify && event.type != DestroyNotify) return;
    if (background_ && event.xany.window == background_->window()) return;
    windowsChanged_ = true;
    windowAppeared_ = windowAppeared_ || appeared;
  }

  // Sleeps until the deadline or a wake-up, and, when listening, until news from the X server.
  // With a frame due at the deadline anyway, or none allowed before it, news can wait in the
  // socket until then: waking for each notice of a screen painted 60 times a second cost more
  // than the frame's own work.
  void sleepUntil(Clock::time_point deadline, bool cursor, bool listening) {
    // Events read in along with a reply wait in Xlib's queue, where poll cannot see them.
    if (listening && XEventsQueued(dpy_, QueuedAfterFlush) > 0) return;
    if (!listening) XFlush(dpy_);
    if (cursor) deadline = std::min(deadline, Clock::now() + frameInterval);
    // To the microsecond: a wait cut to whole milliseconds would spin through the last one
    // before every frame, which was most of what a small change cost.
    auto wait = std::clamp<std::chrono::microseconds>(std::chrono::ceil<std::chrono::microseconds>(deadline - Clock::now()),
                                                      {}, std::chrono::minutes(1));
    timespec timeout{.tv_sec = static_cast<time_t>(wait.count() / 1'000'000),
                     .tv_nsec = static_cast<long>(wait.count() % 1'000'000 * 1000)};
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {ConnectionNumber(dpy_), POLLIN, 0}};
    if (ppoll(fds, listening ? 2 : 1, &timeout, nullptr) > 0 && (fds[0].revents & POLLIN)) {
      char drained[64];
      (void)!read(wake_[0], drained, sizeof drained);
    }
  }

  // Reads the pointer; true when it moved or changed shape since the last look.
  bool pointerMoved() {
    auto* image = XFixesGetCursorImage(dpy_);
    if (!image) return false;
    bool moved = !cursorImage_ || image->x != cursorImage_->x || image->y != cursorImage_->y ||
                 image->cursor_serial != cursorImage_->cursor_serial;
    if (cursorImage_) XFree(cursorImage_);
    cursorImage_ = image;
    return moved;
  }

  // Reads the screen, or the screen without the app's windows, either one scaled by the server
  // when it scales. Windows go offscreen only while an app window is up: at other times that
  // would cost the X server a copy of every paint. They go before the first frame that leaves
  // one out, and come back after the first frame that no longer has to.
  bool grab(bool cursor) {
    // Where the pointer was drawn, the frame gets back the screen as it was read.
    putBack(reinterpret_cast<std::uint8_t*>(image_->data), image_->bytes_per_line, beneath_);
    bool hiding = hidingAppWindow();
    if (hiding) redirect(true);
    if (hiding && !compose()) return false;
    bool ok = hiding || changed_.empty() ? grabRows(hiding, {0, frame_.height}) : grabDamagedRows();
    if (ok && cursor) drawPointer();
    if (!hiding) redirect(false);
    return ok;
  }

  // Only the rows the screen's damage reaches are read again: the shared frame keeps the others
  // from before, the pointer's among them, with what it covered put back.
  bool grabDamagedRows() {
    std::sort(damagedRows_.begin(), damagedRows_.end(), [](Rows a, Rows b) { return a.top < b.top; });
    for (std::size_t i = 0; i < damagedRows_.size();) {
      Rows rows = damagedRows_[i];
      for (++i; i < damagedRows_.size() && damagedRows_[i].top <= rows.bottom; ++i)
        rows.bottom = std::max(rows.bottom, damagedRows_[i].bottom);
      if (rows.top < rows.bottom && !grabRows(false, rows)) return false;
    }
    return true;
  }

  // Rows of the frame from the screen or the composed canvas, scaled first where the server scales.
  bool grabRows(bool composed, Rows rows) {
    Drawable source = composed ? canvas_ : DefaultRootWindow(dpy_);
    int x = composed ? 0 : rect_.x, y = (composed ? 0 : rect_.y) + rows.top;
    int height = rows.bottom - rows.top;
    if (scaling()) {
      XRenderComposite(dpy_, PictOpSrc, composed ? canvasPicture_ : rootPicture_, 0, scaledPicture_, 0, rows.top, 0, 0,
                       0, rows.top, frame_.width, height);
      source = scaled_;
      x = 0;
      y = rows.top;
    }
    // A header over the shared segment at the first row's place: the X server writes there.
    XImage part = *image_;
    part.height = height;
    part.data = image_->data + static_cast<std::ptrdiff_t>(rows.top) * image_->bytes_per_line;
    return XShmGetImage(dpy_, source, &part, x, y, AllPlanes);
  }

  // Redirected automatically, the windows still show on the screen, and each keeps a pixmap of
  // its own to compose from.
  void redirect(bool on) {
    if (on == redirected_) return;
    redirected_ = on;
    if (on) {
      XCompositeRedirectSubwindows(dpy_, DefaultRootWindow(dpy_), CompositeRedirectAutomatic);
      return;
    }
    if (canvasPicture_) XRenderFreePicture(dpy_, canvasPicture_);
    if (canvas_) XFreePixmap(dpy_, canvas_);
    canvasPicture_ = canvas_ = 0;
    background_.reset();
    forgetWindowDamage();
    XCompositeUnredirectSubwindows(dpy_, DefaultRootWindow(dpy_), CompositeRedirectAutomatic);
  }

  void drawPointer() {
    if (!cursorImage_ && !pointerMoved()) return;
    const auto& c = *cursorImage_;
    pointerRows_ = displayRows(c.y - c.yhot, c.height);
    // XFixes hands out the words as longs; the overlay wants them packed.
    argb_.assign(c.pixels, c.pixels + static_cast<std::size_t>(c.width) * c.height);
    CursorPicture picture{c.x - c.xhot - rect_.x, c.y - c.yhot - rect_.y, c.width, c.height, argb_};
    if (scaling()) {
      picture = scaledCursor(picture, double(frame_.width) / rect_.width, double(frame_.height) / rect_.height,
                             scaledArgb_);
    }
    auto* pixels = reinterpret_cast<std::uint8_t*>(image_->data);
    keepBeneath(pixels, image_->bytes_per_line, frame_.width, frame_.height, picture, beneath_);
    drawCursor(pixels, image_->bytes_per_line, frame_.width, frame_.height, picture);
  }

  bool hidingAppWindow() {
    XWindowAttributes attributes;
    return std::any_of(excluded_.begin(), excluded_.end(),
                       [&](Window window) { return viewable(dpy_, window, attributes); });
  }

  // The screen as it would look without the app's windows: the desktop's background, then every
  // other top-level window's own pixmap, bottom to top.
  bool compose() {
    int screen = DefaultScreen(dpy_);
    auto* format = XRenderFindVisualFormat(dpy_, DefaultVisual(dpy_, screen));
    if (!format) return false;
    if (!canvas_) {
      canvas_ = XCreatePixmap(dpy_, DefaultRootWindow(dpy_), rect_.width, rect_.height, DefaultDepth(dpy_, screen));
      canvasPicture_ = XRenderCreatePicture(dpy_, canvas_, format, 0, nullptr);
      if (scaling()) shrink(canvasPicture_, frame_, 0, 0);
      background_ = std::make_unique<RootBackground>(dpy_);
    }
    background_->draw(canvasPicture_, rect_);
    for (auto window : topLevels(dpy_)) {
      XWindowAttributes a;
      if (window == background_->window() || std::find(excluded_.begin(), excluded_.end(), window) != excluded_.end() ||
          !viewable(dpy_, window, a))
        continue;
      auto* windowFormat = XRenderFindVisualFormat(dpy_, a.visual);
      if (!windowFormat) continue;
      followDamage(window);
      auto pixmap = XCompositeNameWindowPixmap(dpy_, window);
      auto picture = XRenderCreatePicture(dpy_, pixmap, windowFormat, 0, nullptr);
      int op = windowFormat->type == PictTypeDirect && windowFormat->direct.alphaMask ? PictOpOver : PictOpSrc;
      XRenderComposite(dpy_, op, picture, 0, canvasPicture_, 0, 0, 0, 0, a.x - rect_.x, a.y - rect_.y,
                       a.width + 2 * a.border_width, a.height + 2 * a.border_width);
      XRenderFreePicture(dpy_, picture);
      XFreePixmap(dpy_, pixmap);
    }
    return true;
  }

  std::chrono::milliseconds idleEvery_;
  ::Display* dpy_ = nullptr;
  bool lost_ = false;
  Rect rect_;
  double scale_ = 1;  // the desktop scale the grab was sized by
  OutputSize frame_;  // the size of the frames handed over
  FrameHandler onFrame_;
  StopHandler onStop_;
  std::string problem_;  // why there is no display connection
  XShmSegmentInfo shm_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
  bool redirected_ = false;
  Damage damage_ = 0;
  XserverRegion damaged_ = 0;    // the screen's damage taken for a frame
  std::vector<Rows> changed_;     // of the frame handed over; none: all of them
  std::vector<Rows> damagedRows_;  // of those, the ones the screen's damage reaches
  bool damageSeen_ = true;        // a notice of damage came since the damage was last taken
  bool wholeNext_ = true;         // the next frame cannot say what changed
  std::optional<Rows> pointerRows_;  // where the pointer was drawn, in display rows
  Beneath beneath_;                  // what the pointer drawn into the frame covers
  int damageEvent_ = 0;
  int randrEvent_ = 0;
  Pixmap canvas_ = 0;
  Picture canvasPicture_ = 0;
  std::unique_ptr<RootBackground> background_;  // made with the canvas
  std::map<Window, Damage> windowDamage_;        // of the windows composed, while composing
  Picture rootPicture_ = 0;    // the screen as a scaling source; only while the server scales
  Pixmap scaled_ = 0;
  Picture scaledPicture_ = 0;
  std::vector<Window> excluded_;  // top-level windows that hold an app window
  XFixesCursorImage* cursorImage_ = nullptr;
  std::vector<std::uint32_t> argb_;
  std::vector<std::uint32_t> scaledArgb_;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> refilterWanted_ = false;
  bool windowsChanged_ = false;  // the root's children changed since the left-out list was made
  bool windowAppeared_ = false;  // and one of them may be new on the screen
  std::atomic<bool> cursor_ = false;
  std::atomic<bool> watched_ = true;
  std::atomic<bool> freshFrameWanted_ = false;  // watching has begun again
};

}  // namespace

std::unique_ptr<Screen> makeX11Screen(std::chrono::milliseconds idleEvery) {
  return std::make_unique<X11Screen>(idleEvery);
}

}  // namespace vistrelo
