// A 250x250 window that changes, on the desktop the environment names (Wayland when
// WAYLAND_DISPLAY is set, else X11), and a viewer of the server's stream: the same change on
// either back end, for bench/desktop_bench.sh.
//
//   screen_change move SECONDS              a pattern moving at 60 frames a second
//   screen_change view PORT TOKEN SECONDS   counts the stream's parts, and those that differ
//                                           from the part before
//   screen_change latency PORT TOKEN COUNT  turns the window red or green COUNT times, and
//                                           measures each change until a viewer's picture
//                                           shows it
//
// Prints key and value pairs, one a line.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/mman.h>
#include <unistd.h>
#include <turbojpeg.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/tls_client.h"
#include "xdg-shell-client-protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int side = 250;

/// One window of side x side pixels that shows whatever picture it is given.
class Window {
 public:
  virtual ~Window() = default;
  /// Shows the pixels (side x side, 0xRRGGBB) and returns once the display server has them.
  virtual void show(const std::vector<std::uint32_t>& pixels) = 0;
};

class XWindow final : public Window {
 public:
  XWindow() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, side, side, 0, 0, 0);
    XMapRaised(display_, window_);
    XSync(display_, False);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    image_ = XCreateImage(display_, DefaultVisual(display_, DefaultScreen(display_)), 24, ZPixmap, 0, nullptr, side,
                          side, 32, side * 4);
  }
  ~XWindow() override {
    if (!display_) return;
    image_->data = nullptr;
    XDestroyImage(image_);
    XCloseDisplay(display_);
  }
  [[nodiscard]] bool ok() const { return display_ != nullptr; }

  void show(const std::vector<std::uint32_t>& pixels) override {
    image_->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(pixels.data()));
    XPutImage(display_, window_, gc_, image_, 0, 0, 0, 0, side, side);
    XSync(display_, False);
  }

 private:
  ::Display* display_;
  ::Window window_ = 0;
  GC gc_ = nullptr;
  XImage* image_ = nullptr;
};

// A toplevel with two shared-memory buffers used in turn; the compositor copies a buffer of
// this size at the commit, so neither is drawn into while it still reads it.
class WaylandWindow final : public Window {
 public:
  WaylandWindow() : display_(wl_display_connect(nullptr)) {
    if (!display_) return;
    auto* registry = wl_display_get_registry(display_);
    static const wl_registry_listener listener = {
        .global = [](void* self, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
          auto& window = *static_cast<WaylandWindow*>(self);
          if (!std::strcmp(interface, wl_compositor_interface.name))
            window.compositor_ = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
          if (!std::strcmp(interface, wl_shm_interface.name))
            window.shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
          if (!std::strcmp(interface, xdg_wm_base_interface.name))
            window.shell_ = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        },
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry_add_listener(registry, &listener, this);
    wl_display_roundtrip(display_);
    if (!compositor_ || !shm_ || !shell_) return;
    static const xdg_wm_base_listener ping = {
        .ping = [](void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }};
    xdg_wm_base_add_listener(shell_, &ping, nullptr);
    surface_ = wl_compositor_create_surface(compositor_);
    auto* shellSurface = xdg_wm_base_get_xdg_surface(shell_, surface_);
    static const xdg_surface_listener configure = {
        .configure = [](void* self, xdg_surface* surface, std::uint32_t serial) {
          xdg_surface_ack_configure(surface, serial);
          static_cast<WaylandWindow*>(self)->configured_ = true;
        }};
    xdg_surface_add_listener(shellSurface, &configure, this);
    xdg_toplevel_set_title(xdg_surface_get_toplevel(shellSurface), "screen_change");
    wl_surface_commit(surface_);
    while (!configured_ && wl_display_dispatch(display_) >= 0) {
    }
    const int size = side * side * 4;
    int fd = memfd_create("screen_change", 0);
    if (fd < 0 || ftruncate(fd, 2 * size) != 0) return;
    memory_ = static_cast<std::uint32_t*>(mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    auto* pool = wl_shm_create_pool(shm_, fd, 2 * size);
    for (int i = 0; i < 2; ++i)
      buffers_[i] = wl_shm_pool_create_buffer(pool, i * size, side, side, side * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
  }
  ~WaylandWindow() override {
    if (display_) wl_display_disconnect(display_);
  }
  [[nodiscard]] bool ok() const { return display_ && buffers_[1] && memory_ != MAP_FAILED; }

  void show(const std::vector<std::uint32_t>& pixels) override {
    std::memcpy(memory_ + next_ * side * side, pixels.data(), pixels.size() * 4);
    wl_surface_attach(surface_, buffers_[next_], 0, 0);
    wl_surface_damage(surface_, 0, 0, side, side);
    wl_surface_commit(surface_);
    wl_display_roundtrip(display_);
    next_ = 1 - next_;
  }

 private:
  wl_display* display_;
  wl_compositor* compositor_ = nullptr;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* shell_ = nullptr;
  wl_surface* surface_ = nullptr;
  bool configured_ = false;
  std::uint32_t* memory_ = static_cast<std::uint32_t*>(MAP_FAILED);
  wl_buffer* buffers_[2] = {nullptr, nullptr};
  int next_ = 0;
};

std::unique_ptr<Window> openWindow() {
  if (std::getenv("WAYLAND_DISPLAY")) {
    auto window = std::make_unique<WaylandWindow>();
    if (window->ok()) return window;
  } else {
    auto window = std::make_unique<XWindow>();
    if (window->ok()) return window;
  }
  std::fprintf(stderr, "screen_change: no window on this desktop\n");
  std::exit(1);
}

std::vector<std::uint32_t> filled(std::uint32_t rgb) { return std::vector<std::uint32_t>(side * side, rgb); }

// Diagonal stripes that move by a few pixels each frame, so the whole window changes.
int move(double seconds) {
  auto window = openWindow();
  std::vector<std::uint32_t> pixels(side * side);
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  auto next = Clock::now();
  for (int frame = 0; Clock::now() < end; ++frame) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) pixels[y * side + x] = ((x + y + frame * 4) / 16 % 2) ? 0xe0e0e0 : 0x203040;
    window->show(pixels);
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
  }
  return 0;
}

using vistrelo::test::TlsClient;

// A viewer of the stream, its head read. Each part of the stream then reads as an answer framed
// by its Content-Length.
std::unique_ptr<TlsClient> watch(std::uint16_t port, const std::string& token) {
  auto viewer = std::make_unique<TlsClient>(port);
  if (!viewer->connected() ||
      !viewer->send(vistrelo::test::requestText("GET", "/stream", {{"Authorization", "Bearer " + token}})) ||
      viewer->read().value_or(vistrelo::test::Response{}).status != 200) {
    std::fprintf(stderr, "screen_change: no stream on port %u\n", port);
    std::exit(1);
  }
  return viewer;
}

int view(std::uint16_t port, const std::string& token, double seconds) {
  auto viewer = watch(port, token);
  long parts = 0, changes = 0;
  std::string last;
  for (auto end = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < end;) {
    auto part = viewer->read();
    if (!part) break;
    ++parts;
    if (part->body != last) ++changes;
    last = std::move(part->body);
  }
  std::printf("parts %ld\nchanged %ld\n", parts, changes);
  return 0;
}

// Which of the two colours covers most of the window's area in the picture: 1 red, 2 green, 0
// neither. Decoded at an eighth of its size, which keeps the viewer's own time small.
int colourShown(tjhandle decoder, const std::string& jpeg, std::vector<unsigned char>& rgb) {
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(decoder, bytes, jpeg.size(), &width, &height, &subsampling, &colourspace) != 0) return 0;
  width = (width + 7) / 8, height = (height + 7) / 8;
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  if (tjDecompress2(decoder, bytes, jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, TJFLAG_FASTDCT) != 0) return 0;
  int red = 0, green = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    red += rgb[i] > 180 && rgb[i + 1] < 80 && rgb[i + 2] < 80;
    green += rgb[i] < 80 && rgb[i + 1] > 180 && rgb[i + 2] < 80;
  }
  const int most = (side / 8) * (side / 8) * 3 / 4;
  return red > most ? 1 : green > most ? 2 : 0;
}

int latency(std::uint16_t port, const std::string& token, int count) {
  auto window = openWindow();
  auto viewer = watch(port, token);
  tjhandle decoder = tjInitDecompress();
  std::vector<unsigned char> rgb;
  std::vector<double> delays;
  std::mt19937 random(7);
  for (int i = 0; i <= count; ++i) {
    int colour = i % 2 ? 2 : 1;
    auto changed = Clock::now();
    window->show(filled(colour == 1 ? 0xff0000 : 0x00ff00));
    bool seen = false;
    while (!seen && Clock::now() - changed < std::chrono::seconds(3)) {
      auto part = viewer->read();
      if (!part) return 1;
      seen = colourShown(decoder, part->body, rgb) == colour;
    }
    // The first change only brings the window up.
    if (seen && i > 0) delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - changed).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + random() % 60));
  }
  tjDestroy(decoder);
  std::sort(delays.begin(), delays.end());
  auto at = [&](double share) { return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, std::size_t(share * delays.size()))]; };
  std::printf("seen %zu\nmissed %zu\np50_ms %.1f\np99_ms %.1f\n", delays.size(), count - delays.size(), at(0.5), at(0.99));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "move" && argc == 3) return move(std::atof(argv[2]));
  if (mode == "view" && argc == 5) return view(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], std::atof(argv[4]));
  if (mode == "latency" && argc == 5)
    return latency(static_cast<std::uint16_t>(std::atoi(argv[2])), argv[3], std::atoi(argv[4]));
  std::fprintf(stderr, "usage: screen_change move SECONDS | view PORT TOKEN SECONDS | latency PORT TOKEN COUNT\n");
  return 2;
}
