// Loads capture and streaming on the X display named by DISPLAY and prints one measure as
// "key value" lines; bench/capture_bench.sh runs it on Xvfb and prints the table.
//
//   capture_load grab SECONDS           MIT-SHM grabs only, at the capture pace, screen changing
//   capture_load ours SECONDS           grab + scale + encode through the capturer, screen changing
//   capture_load bare FRAMES            TurboJPEG alone on one grabbed frame at the output size
//   capture_load idle SECONDS           the capturer on a still screen
//   capture_load latency CHANGES        change on screen to first byte of the part at a viewer
//   capture_load viewers N SECONDS [stalled]   N viewers over loopback TCP, one more that never reads
//
// CPU times are this process's, less the threads that stand in for the screen's user and the
// viewers, so they count what the server itself would spend.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/capture/capturer.h"
#include "server/capture/screen_x11.h"
#include "server/capture/stream.h"
#include "server/core/connection.h"

#include <X11/Xlib.h>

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

// The thread CPU of helpers, taken off the process total.
std::atomic<double> helperCpu = 0;
void addHelperCpu() {
  double seconds = cpuSeconds(RUSAGE_THREAD);
  for (double seen = helperCpu; !helperCpu.compare_exchange_weak(seen, seen + seconds);) {
  }
}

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

  // Changes the picture at 60 Hz, so the capture pace is the limit.
  void keepChanging() {
    thread_ = std::thread([this] {
      for (unsigned long i = 0; running_; ++i) {
        paint((i * 0x0f1f2f) & 0xffffff);
        std::this_thread::sleep_for(16ms);
      }
      addHelperCpu();
    });
  }

  void stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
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
  std::optional<std::string> start(const vistrelo::Display& display, bool cursor, FrameHandler onFrame,
                                   StopHandler onStop) override {
    return inner_->start(
        display, cursor,
        [this, onFrame = std::move(onFrame)](const Frame& frame) {
          if (frame.status == FrameStatus::complete) ++frames_;
          if (onFrame) onFrame(frame);
        },
        std::move(onStop));
  }
  void showCursor(bool on) override { inner_->showCursor(on); }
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
  void begin() {
    capturer = std::make_shared<Capturer>(server, capture, std::make_unique<Counted>(frames));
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

int grabOnly(double seconds) {
  Painter painter;
  painter.keepChanging();
  std::atomic<int> frames = 0;
  Counted screen(frames);
  auto listing = screen.displays();
  auto before = cpuSeconds(RUSAGE_SELF);
  if (screen.start(listing.displays.at(0), false, nullptr, nullptr)) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  screen.stop();
  painter.stop();
  auto cpu = cpuSeconds(RUSAGE_SELF) - before - helperCpu;
  report("frames", frames);
  report("ms_per_frame", cpu * 1000 / std::max<int>(frames, 1));
  return 0;
}

int ours(double seconds) {
  Painter painter;
  painter.keepChanging();
  Rig rig;
  auto before = cpuSeconds(RUSAGE_SELF);
  rig.begin();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  rig.capturer->stop();
  painter.stop();
  auto cpu = cpuSeconds(RUSAGE_SELF) - before - helperCpu;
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

int bare(int count) {
  Painter painter;
  painter.paint(0x336699);
  std::atomic<int> frames = 0;
  Counted screen(frames);
  auto display = screen.displays().displays.at(0);
  auto size = outputSize(display.width, display.height);
  std::vector<std::uint8_t> pixels;
  std::promise<void> grabbed;
  bool once = false;
  if (screen.start(display, false,
                   [&](const Frame& frame) {
                     if (frame.status != FrameStatus::complete || once) return;
                     once = true;
                     pixels.assign(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.stride) * frame.height);
                     grabbed.set_value();
                   },
                   nullptr))
    return 1;
  grabbed.get_future().wait();
  screen.stop();
  // The limit: the encode alone, of a frame already at the output size.
  std::vector<std::uint8_t> sized(static_cast<std::size_t>(size.width) * size.height * 4);
  for (int y = 0; y < size.height; ++y)
    std::copy_n(&pixels[static_cast<std::size_t>(y * display.height / size.height) * display.pixels.width * 4],
                size.width * 4, &sized[static_cast<std::size_t>(y) * size.width * 4]);
  auto* tj = tjInitCompress();
  unsigned char* jpeg = tjAlloc(static_cast<int>(tjBufSize(size.width, size.height, TJSAMP_420)));
  auto before = cpuSeconds(RUSAGE_SELF);
  for (int i = 0; i < count; ++i) {
    unsigned long length = tjBufSize(size.width, size.height, TJSAMP_420);
    sized[static_cast<std::size_t>(i % size.height) * size.width * 4] ^= 0xff;
    tjCompress2(tj, sized.data(), size.width, size.width * 4, size.height, TJPF_BGRX, &jpeg, &length, TJSAMP_420, 50,
                TJFLAG_NOREALLOC);
  }
  report("ms_per_frame", (cpuSeconds(RUSAGE_SELF) - before) * 1000 / count);
  tjFree(jpeg);
  tjDestroy(tj);
  return 0;
}

int idle(double seconds) {
  Painter painter;
  Rig rig;
  rig.begin();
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
  explicit Tcp(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}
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
  explicit StreamServer(Rig& rig) : rig(rig), acceptor(rig.q, {asio::ip::address_v4::loopback(), 0}) {
    port = acceptor.local_endpoint().port();
    asio::post(rig.q, [this] {
      startRepush(this->rig.server, this->rig.capture);
      accept();
    });
  }
  void accept() {
    acceptor.async_accept([this](std::error_code error, asio::ip::tcp::socket socket) {
      if (error) return;
      auto conn = std::make_shared<Conn>(Conn{.c = std::make_shared<Tcp>(std::move(socket))});
      conns.push_back(conn);
      openStream(rig.server, rig.capture, conn);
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

int viewers(int count, double seconds, bool stalled) {
  Painter painter;
  painter.keepChanging();
  Rig rig;
  rig.begin();
  StreamServer stream(rig);
  std::atomic<bool> running = true;
  std::vector<std::atomic<int>> parts(count);
  std::vector<int> fds;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    fds.push_back(connectTo(stream.port));
    threads.emplace_back([&, i, fd = fds.back()] {
      readParts(fd, running, [&](std::string_view, Clock::time_point) { ++parts[i]; });
      addHelperCpu();
    });
  }
  int stuck = stalled ? connectTo(stream.port, 4096) : -1;
  std::this_thread::sleep_for(1s);
  auto rssBefore = rssKiB();
  auto cpuBefore = cpuSeconds(RUSAGE_SELF);
  auto helpersBefore = helperCpu.load();
  int framesBefore = rig.frames;
  std::vector<int> partsBefore;
  for (auto& p : parts) partsBefore.push_back(p);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  running = false;
  int frames = rig.frames - framesBefore;
  std::vector<int> got;
  for (int i = 0; i < count; ++i) got.push_back(parts[i] - partsBefore[i]);
  painter.stop();
  for (int fd : fds) shutdown(fd, SHUT_RDWR);
  for (auto& t : threads) t.join();
  auto cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore - (helperCpu - helpersBefore);
  report("encoded_fps", frames / seconds);
  report("min_viewer_fps", *std::min_element(got.begin(), got.end()) / seconds);
  report("server_cpu_percent", cpu * 100 / seconds);
  report("rss_mib", rssKiB() / 1024.0);
  report("rss_growth_mib", (rssKiB() - rssBefore) / 1024.0);
  for (int fd : fds) close(fd);
  if (stuck >= 0) close(stuck);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: capture_load grab|ours|idle SECONDS | bare FRAMES | latency CHANGES | viewers N SECONDS [stalled]\n");
    return 2;
  }
  std::string mode = argv[1];
  double amount = std::atof(argv[2]);
  if (mode == "grab") return grabOnly(amount);
  if (mode == "ours") return ours(amount);
  if (mode == "bare") return bare(static_cast<int>(amount));
  if (mode == "idle") return idle(amount);
  if (mode == "latency") return latency(static_cast<int>(amount));
  if (mode == "viewers" && argc >= 4)
    return viewers(static_cast<int>(amount), std::atof(argv[3]), argc > 4 && std::string(argv[4]) == "stalled");
  return 2;
}
