// Loads capture and streaming on the X display named by DISPLAY and prints one measure as
// "key value" lines; bench/capture_bench.sh runs it on Xvfb and prints the table.
//
//   capture_load paint SECONDS          only the changing screen, for another grabber to capture
//   capture_load paintline SECONDS      only one line of text, 32 rows, changing on a still screen
//   capture_load line SECONDS           grab + scale + encode through the capturer, one line changing
//   capture_load grab SECONDS           MIT-SHM grabs only, at the capture pace, screen changing
//   capture_load ours SECONDS           grab + scale + encode through the capturer, screen changing
//   capture_load bare SECONDS           TurboJPEG alone on each grabbed frame at the output size
//   capture_load idle SECONDS           the capturer on a still screen
//   capture_load unwatched SECONDS      the capturer with nobody watching, screen changing
//   capture_load latency CHANGES        change on screen to first byte of the part at a viewer
//   capture_load viewers N SECONDS [stalled]   N viewers over loopback TCP, one more that never reads
//
//   capture_load view PORT N SECONDS [stalled]  the phones of the viewers measure
//
// The screen's user and the phones run as further processes of this program, so the CPU times
// this process reports are what the server itself would spend.

#include <arpa/inet.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <libyuv/scale_argb.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.h"
#include "server/backend/x11/screen.h"
#include "server/capture/capturer.h"
#include "server/capture/stream.h"
#include "server/network/connection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

using namespace vistrelo;
using namespace std::chrono_literals;

namespace {

double cpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long rssKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
  }
  return 0;
}

// A helper in a process of its own (this program in another mode), so that its CPU is not ours.
class Helper {
 public:
  explicit Helper(std::vector<std::string> args) {
    args.insert(args.begin(), "capture_load");
    auto argv = cStrings(args);
    if (posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Helper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  /// Waits for the helper to finish by itself.
  void join() {
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The whole screen, or one line of it, changing at 60 Hz, from another process.
struct ChangingScreen {
  explicit ChangingScreen(const char* how = "paint") : painter({how, "3600"}) {
    std::this_thread::sleep_for(500ms);  // its window and textures are up
  }
  Helper painter;
};

// Someone using the screen: a full-screen window whose colour changes.
class Painter {
 public:
  Painter() : dpy_(XOpenDisplay(nullptr)) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    auto screen = DefaultScreen(dpy_);
    window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, DisplayWidth(dpy_, screen),
                            DisplayHeight(dpy_, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWOverrideRedirect, &attributes);
    XMapWindow(dpy_, window_);
    XSync(dpy_, False);
  }
  ~Painter() {
    stop();
    XCloseDisplay(dpy_);
  }

  void paint(unsigned long rgb) {
    XSetWindowBackground(dpy_, window_, rgb);
    XClearWindow(dpy_, window_);
    XSync(dpy_, False);
  }

  // Changes the whole picture at 60 Hz, so the capture pace is the limit: two busy textures in
  // turn, since flat colour would flatter any JPEG encoder. With a line's height, only a strip
  // of that many rows across the screen changes, as a line of typing does, over the still rest.
  void keepChanging(int lineRows = 0) {
    Pixmap textures[2] = {texture(0), texture(1)};
    Window changing = window_;
    if (lineRows > 0) {
      XSetWindowBackgroundPixmap(dpy_, window_, textures[0]);
      XClearWindow(dpy_, window_);
      XSetWindowAttributes attributes{};
      attributes.override_redirect = True;
      changing = XCreateWindow(dpy_, DefaultRootWindow(dpy_), 0, 400, DisplayWidth(dpy_, DefaultScreen(dpy_)), lineRows,
                               0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
      XMapWindow(dpy_, changing);
    }
    thread_ = std::thread([this, textures, changing] {
      for (unsigned long i = 0; running_; ++i) {
        XSetWindowBackgroundPixmap(dpy_, changing, textures[i % 2]);
        XClearWindow(dpy_, changing);
        XSync(dpy_, False);
        std::this_thread::sleep_for(16ms);
      }
    });
  }

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  Pixmap texture(int variant) {
    auto screen = DefaultScreen(dpy_);
    int width = DisplayWidth(dpy_, screen), height = DisplayHeight(dpy_, screen);
    auto* image = XCreateImage(dpy_, DefaultVisual(dpy_, screen), DefaultDepth(dpy_, screen), ZPixmap, 0, nullptr,
                               width, height, 32, 0);
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        unsigned v = static_cast<unsigned>((x * 7 + variant * 13) ^ (y * 5)) * 2654435761u;
        unsigned shade = (x / 64 + y / 48 + variant) % 2 ? 0x404040 : 0xc0c0c0;
        XPutPixel(image, x, y, (v >> 8 & 0x3f3f3f) + shade);
      }
    auto pixmap = XCreatePixmap(dpy_, window_, width, height, DefaultDepth(dpy_, screen));
    auto gc = XCreateGC(dpy_, pixmap, 0, nullptr);
    XPutImage(dpy_, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XFreeGC(dpy_, gc);
    XDestroyImage(image);
    return pixmap;
  }

  ::Display* dpy_;
  Window window_;
  std::atomic<bool> running_ = true;
  std::thread thread_;
};

// A back end that counts the frames passing through it.
class Counted final : public vistrelo::Screen {
 public:
  explicit Counted(std::atomic<int>& frames) : inner_(makeX11Screen()), frames_(frames) {}
  Listing displays() override { return inner_->displays(); }
  std::optional<std::string> start(const vistrelo::Display& display, OutputSize size, bool cursor,
                                   FrameHandler onFrame, StopHandler onStop) override {
    return inner_->start(
        display, size, cursor,
        [this, onFrame = std::move(onFrame)](const Frame& frame) {
          if (frame.status == FrameStatus::complete) ++frames_;
          if (onFrame) onFrame(frame);
        },
        std::move(onStop));
  }
  void showCursor(bool on) override { inner_->showCursor(on); }
  void watch(bool on) override { inner_->watch(on); }
  void refilter() override { inner_->refilter(); }
  void stop() override { inner_->stop(); }

 private:
  std::unique_ptr<vistrelo::Screen> inner_;
  std::atomic<int>& frames_;
};

// The network queue on its own thread, with capture state as main keeps it.
struct Rig {
  Rig() {
    server.after = asioTimers(q);
    thread = std::thread([this] { q.run(); });
  }
  ~Rig() {
    capturer.reset();
    busy.reset();
    q.stop();
    thread.join();
  }
  void begin(bool watched = true) {
    capturer = std::make_shared<Capturer>(server, capture, std::make_unique<Counted>(frames));
    capturer->watch(watched);
    if (auto error = capturer->begin(false)) std::fprintf(stderr, "capture: %s\n", error->c_str()), std::exit(1);
  }

  asio::io_context q;
  asio::executor_work_guard<asio::io_context::executor_type> busy = asio::make_work_guard(q);
  Server server{.q = q};
  Capture capture;
  std::atomic<int> frames = 0;
  std::shared_ptr<Capturer> capturer;
  std::thread thread;
};

void report(const char* key, double value) { std::printf("%s %.3f\n", key, value); }

constexpr int lineRows = 32;

int paintOnly(double seconds, int rows = 0) {
  Painter painter;
  painter.keepChanging(rows);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return 0;
}

int grabOnly(double seconds) {
  ChangingScreen changing;
  std::atomic<int> frames = 0;
  Counted screen(frames);
  auto display = screen.displays().displays.at(0);
  auto before = cpuSeconds(RUSAGE_SELF);
  if (screen.start(display, outputSize(display.width, display.height), false, nullptr, nullptr)) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  screen.stop();
  auto cpu = cpuSeconds(RUSAGE_SELF) - before;
  report("frames", frames);
  report("ms_per_frame", cpu * 1000 / std::max<int>(frames, 1));
  return 0;
}

int ours(double seconds, const char* how = "paint") {
  ChangingScreen changing(how);
  Rig rig;
  auto before = cpuSeconds(RUSAGE_SELF);
  rig.begin();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  rig.capturer->stop();
  auto cpu = cpuSeconds(RUSAGE_SELF) - before;
  auto cfg = rig.capturer->config();
  report("frames", rig.frames);
  report("fps", rig.frames / seconds);
  report("ms_per_frame", cpu * 1000 / std::max<int>(rig.frames, 1));
  report("width", cfg.width);
  report("height", cfg.height);
  std::promise<std::size_t> size;
  asio::post(rig.q, [&] { size.set_value(rig.capture.latest ? rig.capture.latest->jpeg->size() : 0); });
  report("jpeg_kib", size.get_future().get() / 1024.0);
  return 0;
}

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The limit: TurboJPEG alone, with our settings, on each frame as the grab hands it over (scaled
// first, untimed, should the back end hand over full-size frames), so its input is as warm or
// cold as ours.
int bare(double seconds) {
  ChangingScreen changing;
  std::atomic<int> frames = 0;
  Counted screen(frames);
  auto display = screen.displays().displays.at(0);
  auto size = outputSize(display.width, display.height);
  auto* tj = tjInitCompress();
  unsigned long capacity = tjBufSize(size.width, size.height, TJSAMP_420);
  unsigned char* jpeg = tjAlloc(static_cast<int>(capacity));
  std::vector<std::uint8_t> scaled(static_cast<std::size_t>(size.width) * size.height * 4);
  double encodeCpu = 0;
  int encoded = 0;
  auto handler = [&](const Frame& frame) {
    if (frame.status != FrameStatus::complete) return;
    const std::uint8_t* pixels = frame.pixels;
    int stride = frame.stride;
    if (size.width != frame.width) {
      libyuv::ARGBScale(frame.pixels, frame.stride, frame.width, frame.height, scaled.data(), size.width * 4,
                        size.width, size.height, libyuv::kFilterBilinear);
      pixels = scaled.data();
      stride = size.width * 4;
    }
    unsigned long length = capacity;
    auto before = threadCpuSeconds();
    tjCompress2(tj, pixels, size.width, stride, size.height, TJPF_BGRX, &jpeg, &length, TJSAMP_420, 50,
                TJFLAG_NOREALLOC | TJFLAG_FASTDCT);
    encodeCpu += threadCpuSeconds() - before;
    ++encoded;
  };
  if (screen.start(display, size, false, handler, nullptr)) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  screen.stop();
  report("frames", encoded);
  report("ms_per_frame", encodeCpu * 1000 / std::max(encoded, 1));
  tjFree(jpeg);
  tjDestroy(tj);
  return 0;
}

// A still screen, or a changing one that nobody watches: what capture costs meanwhile.
int idle(double seconds, bool changing) {
  std::optional<ChangingScreen> user;
  std::optional<Painter> still;
  if (changing) user.emplace();
  else still.emplace();
  Rig rig;
  rig.begin(!changing);
  std::this_thread::sleep_for(1s);  // the first frame is not idle
  auto before = cpuSeconds(RUSAGE_SELF);
  int encoded = rig.frames;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  report("cpu_percent", (cpuSeconds(RUSAGE_SELF) - before) * 100 / seconds);
  report("frames_encoded", rig.frames - encoded);
  return 0;
}

// A transport without TLS, enough to carry the stream over loopback.
class Tcp final : public Connection {
 public:
  // Without Nagle's algorithm, as the server's own transport: otherwise a part's last segment can
  // wait for the viewer's delayed acknowledgement, some 40 ms.
  explicit Tcp(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {
    std::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
  }
  std::optional<std::string> remoteHost() const override { return "127.0.0.1"; }
  void setStateHandler(StateHandler handler) override { state_ = std::move(handler); }
  void start() override {}
  void receive(std::size_t, std::size_t maximum, ReceiveHandler handler) override {
    buffer_.resize(maximum);
    socket_.async_read_some(asio::buffer(buffer_), [this, handler](std::error_code error, std::size_t n) {
      handler(std::string_view(buffer_.data(), n), error == asio::error::eof, error == asio::error::eof ? std::error_code{} : error);
    });
  }
  void send(std::vector<Chunk> pieces, SendHandler handler) override {
    std::vector<asio::const_buffer> buffers;
    for (const auto& piece : pieces) buffers.push_back(asio::buffer(*piece));
    asio::async_write(socket_, buffers, [pieces = std::move(pieces), handler](std::error_code error, std::size_t) {
      handler(error);
    });
  }
  void cancel() override {
    std::error_code ignored;
    socket_.close(ignored);
    if (auto state = std::exchange(state_, nullptr)) state(State::cancelled);
  }

 private:
  asio::ip::tcp::socket socket_;
  std::vector<char> buffer_;
  StateHandler state_;
};

struct StreamServer {
  explicit StreamServer(Rig& shared) : rig(shared), acceptor(shared.q, {asio::ip::address_v4::loopback(), 0}) {
    port = acceptor.local_endpoint().port();
    asio::post(rig.q, [this] {
      startRepush(rig.server, rig.capture);
      accept();
    });
  }
  void accept() {
    acceptor.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
      if (error) return;
      auto conn = std::make_shared<Conn>(Conn{.c = std::make_shared<Tcp>(std::move(socket))});
      conns.push_back(conn);
      openStream(rig.capture, conn);
      accept();
    });
  }
  Rig& rig;
  asio::ip::tcp::acceptor acceptor;
  std::vector<std::shared_ptr<Conn>> conns;
  std::uint16_t port = 0;
};

int connectTo(std::uint16_t port, int receiveBuffer = 0) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// Reads a stream; calls back with each whole part and the time its first byte arrived.
void readParts(int fd, const std::atomic<bool>& running,
               const std::function<void(std::string_view jpeg, Clock::time_point first)>& onPart) {
  std::string data;
  std::size_t at = 0;
  Clock::time_point first{};
  char chunk[65536];
  bool inPart = false;
  while (running) {
    auto n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    auto now = Clock::now();
    data.append(chunk, n);
    for (;;) {
      if (!inPart) {
        auto start = data.find("--frame\r\n", at);
        if (start == std::string::npos) break;
        at = start;
        inPart = true;
        first = now;
      }
      auto lengthAt = data.find("Content-Length: ", at);
      auto bodyAt = data.find("\r\n\r\n", at);
      if (lengthAt == std::string::npos || bodyAt == std::string::npos) break;
      auto length = std::stoul(data.substr(lengthAt + 16));
      if (data.size() < bodyAt + 4 + length + 2) break;
      onPart(std::string_view(data).substr(bodyAt + 4, length), first);
      data.erase(0, bodyAt + 4 + length + 2);
      at = 0;
      inPart = false;
    }
  }
}

unsigned long centreColour(tjhandle tj, std::string_view jpeg, std::vector<unsigned char>& rgb) {
  int width = 0, height = 0, sub = 0, colours = 0;
  auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  if (tjDecompressHeader3(tj, bytes, jpeg.size(), &width, &height, &sub, &colours) != 0) return 0;
  rgb.resize(static_cast<std::size_t>(width) * height * 3);
  if (tjDecompress2(tj, bytes, jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) != 0) return 0;
  const auto* p = &rgb[(static_cast<std::size_t>(height / 2) * width + width / 2) * 3];
  return static_cast<unsigned long>(p[0] >> 7 << 16 | p[1] >> 7 << 8 | p[2] >> 7);
}

int latency(int changes) {
  Painter painter;
  Rig rig;
  rig.begin();
  StreamServer stream(rig);
  int fd = connectTo(stream.port);
  std::mutex mutex;
  std::condition_variable seen;
  unsigned long wanted = ~0ul;
  Clock::time_point changedAt{}, shownAt{};
  std::atomic<bool> running = true;
  std::thread viewer([&] {
    auto* tj = tjInitDecompress();
    std::vector<unsigned char> rgb;
    readParts(fd, running, [&](std::string_view jpeg, Clock::time_point first) {
      auto colour = centreColour(tj, jpeg, rgb);
      std::lock_guard lock(mutex);
      if (colour == wanted && first >= changedAt && shownAt == Clock::time_point{}) {
        shownAt = first;
        seen.notify_all();
      }
    });
    tjDestroy(tj);
  });
  std::vector<double> ms;
  const unsigned long colours[] = {0xff0000, 0x00ff00};
  const unsigned long quantised[] = {0x010000, 0x000100};
  for (int i = 0; i < changes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40 + i % 7 * 5));
    {
      std::lock_guard lock(mutex);
      wanted = quantised[i % 2];
      shownAt = {};
      changedAt = Clock::now();
    }
    painter.paint(colours[i % 2]);
    std::unique_lock lock(mutex);
    if (!seen.wait_for(lock, 2s, [&] { return shownAt != Clock::time_point{}; })) continue;
    ms.push_back(std::chrono::duration<double, std::milli>(shownAt - changedAt).count());
  }
  running = false;
  shutdown(fd, SHUT_RDWR);
  viewer.join();
  close(fd);
  std::sort(ms.begin(), ms.end());
  report("changes_seen", ms.size());
  if (ms.empty()) return 1;
  report("p50_ms", ms[ms.size() / 2]);
  report("p99_ms", ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]);
  return 0;
}

// The phones: count viewers reading the stream, and one more that never reads when stalled;
// prints the slowest viewer's parts per second over the seconds after a one-second warm-up.
int view(std::uint16_t port, int count, double seconds, bool stalled) {
  std::atomic<bool> running = true;
  std::vector<std::atomic<int>> parts(count);
  std::vector<int> fds;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    fds.push_back(connectTo(port));
    threads.emplace_back([&, i, fd = fds.back()] {
      readParts(fd, running, [&](std::string_view, Clock::time_point) { ++parts[i]; });
    });
  }
  int stuck = stalled ? connectTo(port, 4096) : -1;
  std::this_thread::sleep_for(1s);
  std::vector<int> before;
  for (auto& p : parts) before.push_back(p);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  int slowest = INT_MAX;
  for (int i = 0; i < count; ++i) slowest = std::min(slowest, parts[i] - before[i]);
  running = false;
  for (int fd : fds) shutdown(fd, SHUT_RDWR);
  for (auto& t : threads) t.join();
  for (int fd : fds) close(fd);
  if (stuck >= 0) close(stuck);
  report("min_viewer_fps", slowest / seconds);
  return 0;
}

int viewers(int count, double seconds, bool stalled) {
  ChangingScreen changing;
  Rig rig;
  rig.begin();
  StreamServer stream(rig);
  std::vector<std::string> args{"view", std::to_string(stream.port), std::to_string(count), std::to_string(seconds)};
  if (stalled) args.push_back("stalled");
  Helper phones(args);
  std::this_thread::sleep_for(1s);
  auto rssBefore = rssKiB();
  auto cpuBefore = cpuSeconds(RUSAGE_SELF);
  int framesBefore = rig.frames;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
  report("encoded_fps", (rig.frames - framesBefore) / seconds);
  report("server_cpu_percent", cpu * 100 / seconds);
  report("rss_mib", rssKiB() / 1024.0);
  report("rss_growth_mib", (rssKiB() - rssBefore) / 1024.0);
  std::fflush(stdout);
  phones.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: capture_load grab|ours|idle SECONDS | bare SECONDS | latency CHANGES | viewers N SECONDS [stalled]\n");
    return 2;
  }
  std::string mode = argv[1];
  double amount = std::atof(argv[2]);
  if (mode == "paint") return paintOnly(amount);
  if (mode == "paintline") return paintOnly(amount, lineRows);
  if (mode == "line") return ours(amount, "paintline");
  if (mode == "grab") return grabOnly(amount);
  if (mode == "ours") return ours(amount);
  if (mode == "bare") return bare(amount);
  if (mode == "idle") return idle(amount, false);
  if (mode == "unwatched") return idle(amount, true);
  if (mode == "latency") return latency(static_cast<int>(amount));
  if (mode == "view" && argc >= 5)
    return view(static_cast<std::uint16_t>(amount), std::atoi(argv[3]), std::atof(argv[4]),
                argc > 5 && std::string(argv[5]) == "stalled");
  if (mode == "viewers" && argc >= 4)
    return viewers(static_cast<int>(amount), std::atof(argv[3]), argc > 4 && std::string(argv[4]) == "stalled");
  return 2;
}
