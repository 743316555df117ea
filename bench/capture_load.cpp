// Loads capture and streaming on the X display named by DISPLAY and prints one measure as
// "key value" lines; bench/capture_bench.sh runs it on Xvfb and prints the table.
//
//   capture_load paint SECONDS          only the changing screen, for another grabber to capture
//   capture_load paintline SECONDS      only one line of text, 32 rows, changing on a still screen
//   capture_load line SECONDS           grab + scale + encode through the capturer, one line changing
//   capture_load paintpointer SECONDS   only the pointer moving over a still screen
//                                       (the paint modes: the X server's CPU over SECONDS after a
//                                       warm-up, as the capturer's modes measure theirs)
//   capture_load pointer SECONDS        grab + encode through the capturer, the pointer moving alone
//   capture_load grab SECONDS           MIT-SHM grabs only, at the capture pace, screen changing
//   capture_load ours SECONDS           grab + scale + encode through the capturer, screen changing
//   capture_load bare SECONDS           TurboJPEG alone on each grabbed frame at the output size
//   capture_load idle SECONDS           the capturer on a still screen
//   capture_load unwatched SECONDS      the capturer with nobody watching, screen changing
//   capture_load latency CHANGES        change on screen to first byte of the part at a viewer
//   capture_load viewers N SECONDS [stalled]   N viewers over loopback TCP, one more that never reads
//
//   capture_load fanout N SECONDS [plain]  N viewers over the server's TLS (or plain TCP): CPU per
//                                       part against AES-GCM
//   capture_load firstpart TRIALS [joining]     a new viewer's request to its first whole part
//   capture_load slowphone CHANGES NETNS ADDRESS  change to picture at a phone behind a slow link
//
//   capture_load view PORT N SECONDS [stalled]  the phones of the viewers measure
//   capture_load tlsview PORT N SECONDS         the phones of the fan-out measure
//
// The screen's user and the phones run as further processes of this program, so the CPU times
// this process reports are what the server itself would spend.

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <openssl/evp.h>
#include <pthread.h>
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
#include <cmath>
#include <asio/executor_work_guard.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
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
#include "server/network/tls_identity.h"
#include "server/network/transport_asio.h"
#include "tests/support/tls_client.h"
#include "tests/support/unsent.h"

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

// The X server's CPU milliseconds so far, all its threads, to the nanosecond (the scheduler's own
// count: the clock ticks of /proc/PID/stat are 10 ms, a tenth of what a few seconds of small
// frames cost it); 0 unless VISTRELO_BENCH_X_PID names it.
double xServerMs() {
  const char* pid = std::getenv("VISTRELO_BENCH_X_PID");
  if (!pid) return 0;
  double ns = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(std::string("/proc/") + pid + "/task", error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    double running = 0;
    if (schedstat >> running) ns += running;
  }
  return ns / 1e6;
}

// The start of capture, with its first whole frame and the shared segment faulted in on both
// sides, happens once; measured from the start, a few seconds of small frames carried a
// third of their cost from it.
constexpr auto warmUp = 1s;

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

// Someone using the screen: a full-screen window whose colour changes, or with a side given, a
// square of that side at the centre, above what is already there.
class Painter {
 public:
  explicit Painter(int side = 0) : dpy_(XOpenDisplay(nullptr)) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    auto screen = DefaultScreen(dpy_);
    int width = DisplayWidth(dpy_, screen), height = DisplayHeight(dpy_, screen);
    int x = side ? (width - side) / 2 : 0, y = side ? (height - side) / 2 : 0;
    window_ = XCreateWindow(dpy_, DefaultRootWindow(dpy_), x, y, side ? side : width, side ? side : height, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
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

  // A still busy picture, and the pointer going round a circle over it at 60 Hz, as a hand on a
  // mouse or a phone driving it moves it.
  void keepMovingPointer() {
    XSetWindowBackgroundPixmap(dpy_, window_, texture(0));
    XClearWindow(dpy_, window_);
    XSync(dpy_, False);
    thread_ = std::thread([this] {
      auto screen = DefaultScreen(dpy_);
      int x = DisplayWidth(dpy_, screen) / 2, y = DisplayHeight(dpy_, screen) / 2;
      for (unsigned long i = 0; running_; ++i) {
        double angle = i * 0.05;
        XWarpPointer(dpy_, None, DefaultRootWindow(dpy_), 0, 0, 0, 0, x + static_cast<int>(300 * std::cos(angle)),
                     y + static_cast<int>(300 * std::sin(angle)));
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
  vistrelo::Result<Listing> displays() override { return inner_->displays(); }
  vistrelo::Result<void> start(const vistrelo::Display& display, OutputSize size, bool cursor, FrameHandler onFrame,
                               StopHandler onStop) override {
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
    thread = std::thread([this] {
      queueThread = gettid();
      q.run();
    });
  }
  ~Rig() {
    capturer.reset();
    busy.reset();
    q.stop();
    thread.join();
  }
  void begin(bool watched = true, bool cursor = false) {
    capturer = std::make_shared<Capturer>(server, capture, std::make_unique<Counted>(frames));
    capturer->watch(watched);
    // Viewers coming and going turn watching on and off, as the server's control thread would.
    capture.cap = capturer;
    capture.seams.control = [](Task task) { task(); };
    if (auto started = capturer->begin(cursor); !started) {
      std::fprintf(stderr, "capture: %s\n", text(started.error()).c_str());
      std::exit(1);
    }
  }

  asio::io_context q;
  asio::executor_work_guard<asio::io_context::executor_type> busy = asio::make_work_guard(q);
  Server server{.q = q};
  Capture capture;
  std::atomic<int> frames = 0;
  std::shared_ptr<Capturer> capturer;
  std::atomic<pid_t> queueThread = 0;
  std::thread thread;
  // Gone only once the queue has stopped, since its pending accept refers to it.
  std::unique_ptr<Listener> listener;
};

void report(const char* key, double value) { std::printf("%s %.3f\n", key, value); }

constexpr int lineRows = 32;

// The X server's CPU over the seconds after the warm-up, while the painter goes on.
void reportXServer(double seconds) {
  std::this_thread::sleep_for(warmUp);
  auto before = xServerMs();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  report("x_ms", xServerMs() - before);
}

int paintOnly(double seconds, int rows = 0) {
  Painter painter;
  painter.keepChanging(rows);
  reportXServer(seconds);
  return 0;
}

int pointerOnly(double seconds) {
  Painter painter;
  painter.keepMovingPointer();
  reportXServer(seconds);
  return 0;
}

int grabOnly(double seconds) {
  ChangingScreen changing;
  std::atomic<int> frames = 0;
  Counted screen(frames);
  auto display = screen.displays()->displays.at(0);
  auto before = cpuSeconds(RUSAGE_SELF);
  if (!screen.start(display, outputSize(display.width, display.height), false, nullptr, nullptr)) return 1;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  screen.stop();
  auto cpu = cpuSeconds(RUSAGE_SELF) - before;
  report("frames", frames);
  report("ms_per_frame", cpu * 1000 / std::max<int>(frames, 1));
  return 0;
}

int ours(double seconds, const char* how = "paint", bool cursor = false) {
  ChangingScreen changing(how);
  Rig rig;
  rig.begin(true, cursor);
  std::this_thread::sleep_for(warmUp);
  auto before = cpuSeconds(RUSAGE_SELF);
  auto xBefore = xServerMs();
  int framesBefore = rig.frames;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto cpu = cpuSeconds(RUSAGE_SELF) - before;
  auto x = xServerMs() - xBefore;
  int frames = rig.frames - framesBefore;
  rig.capturer->stop();
  auto cfg = rig.capturer->config();
  report("frames", frames);
  report("fps", frames / seconds);
  report("ms_per_frame", cpu * 1000 / std::max(frames, 1));
  report("x_ms", x);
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
  auto display = screen.displays()->displays.at(0);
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
  if (!screen.start(display, size, false, handler, nullptr)) return 1;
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
class Tcp final : public Transport {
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

// The parts sent whole and their bytes, shared with the completions, which may run after the
// stream's server is gone.
struct Tally {
  std::atomic<long> parts = 0, bytes = 0;
};

// Counts what goes through to the tally; the stream's head goes as a message of one piece.
class Counting final : public Transport {
 public:
  Counting(std::shared_ptr<Transport> inner, std::shared_ptr<Tally> sent) : inner_(std::move(inner)), sent_(std::move(sent)) {}
  std::optional<std::string> remoteHost() const override { return inner_->remoteHost(); }
  void setStateHandler(StateHandler handler) override { inner_->setStateHandler(std::move(handler)); }
  void start() override { inner_->start(); }
  void receive(std::size_t minimum, std::size_t maximum, ReceiveHandler handler) override {
    inner_->receive(minimum, maximum, std::move(handler));
  }
  void send(std::vector<Chunk> pieces, SendHandler handler) override {
    long size = 0;
    for (const auto& piece : pieces) size += static_cast<long>(piece->size());
    bool part = pieces.size() > 1;
    inner_->send(std::move(pieces), [sent = sent_, size, part, handler = std::move(handler)](std::error_code error) {
      if (part && !error) sent->parts += 1, sent->bytes += size;
      handler(error);
    });
  }
  void cancel() override { inner_->cancel(); }

 private:
  std::shared_ptr<Transport> inner_;
  std::shared_ptr<Tally> sent_;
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
      auto conn = std::make_shared<Conn>(Conn{.c = std::make_shared<Counting>(std::make_shared<Tcp>(std::move(socket)), sent)});
      conns.push_back(conn);
      openStream(rig.capture, conn);
      accept();
    });
  }
  Rig& rig;
  asio::ip::tcp::acceptor acceptor;
  std::vector<std::shared_ptr<Conn>> conns;
  std::uint16_t port = 0;
  std::shared_ptr<Tally> sent = std::make_shared<Tally>();
};

// The server's own TLS listener on every interface, with a fresh identity in a folder of its
// own: each connection becomes a viewer once its phone sends anything (its request), and the
// parts it is sent are counted.
class TlsStreamServer {
 public:
  explicit TlsStreamServer(Rig& rig) : rig_(rig) {
    char name[] = "/tmp/capture_load.XXXXXX";
    folder_ = mkdtemp(name);
    auto identity = loadIdentity(DataFolder{folder_}, "bench");
    if (!identity) std::fprintf(stderr, "identity: %s\n", std::string(describe(identity.error())).c_str()), std::exit(1);
    auto listening = makeAsioListener(rig.q, 0, *identity);
    if (!listening.listener) std::fprintf(stderr, "listen: %s\n", listening.error.message().c_str()), std::exit(1);
    rig.listener = std::move(listening.listener);
    port = rig.listener->port();
    rig.listener->setFailureHandler([](std::string why) { std::fprintf(stderr, "listener: %s\n", why.c_str()); });
    rig.listener->setConnectionHandler([this](std::shared_ptr<Transport> connection) { subscribeOnRequest(std::move(connection)); });
    asio::post(rig.q, [this] {
      startRepush(rig_.server, rig_.capture);
      rig_.listener->start();
    });
  }
  ~TlsStreamServer() {
    std::promise<void> closed;
    asio::post(rig_.q, [&] {
      for (auto& conn : conns_) conn->c->cancel();
      conns_.clear();
      closed.set_value();
    });
    closed.get_future().get();
    std::filesystem::remove_all(folder_);
  }

  std::uint16_t port = 0;
  std::shared_ptr<Tally> sent = std::make_shared<Tally>();

 private:
  void subscribeOnRequest(std::shared_ptr<Transport> connection) {
    auto conn = std::make_shared<Conn>(Conn{.c = std::make_shared<Counting>(std::move(connection), sent)});
    conns_.push_back(conn);
    conn->c->receive(1, 4096, [this, conn](std::string_view data, bool, std::error_code error) {
      if (!error && !data.empty()) openStream(rig_.capture, conn);
    });
  }

  Rig& rig_;
  std::filesystem::path folder_;
  std::vector<std::shared_ptr<Conn>> conns_;
};

// User and system CPU seconds a thread of this process has used, as the kernel counts them.
std::pair<double, double> userAndSystemSeconds(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double user = 0, system = 0;
  for (int i = 3; fields >> field && i <= 15; ++i) {
    if (i == 14) user = std::stod(field) / sysconf(_SC_CLK_TCK);
    if (i == 15) system = std::stod(field) / sysconf(_SC_CLK_TCK);
  }
  return {user, system};
}

// CPU seconds a thread of this process has used.
double cpuSecondsOf(std::thread& thread) {
  clockid_t clock{};
  timespec t{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return t.tv_sec + t.tv_nsec / 1e9;
}

// AES-128-GCM alone on the picture's bytes, as TLS 1.3 seals them: records of 16 KB, each with
// a nonce of its own, a header as additional data and a tag. Seconds per byte.
double aesGcmSecondsPerByte(const std::string& bytes, const std::atomic<bool>& running) {
  auto* cipher = EVP_CIPHER_CTX_new();
  unsigned char key[16] = {1}, nonce[12] = {2}, header[5] = {23, 3, 3, 0x40, 0x11}, tag[16];
  std::vector<unsigned char> sealed(16384 + 16);
  EVP_EncryptInit_ex(cipher, EVP_aes_128_gcm(), nullptr, key, nonce);
  auto before = threadCpuSeconds();
  std::size_t sealedBytes = 0;
  for (int round = 0; running; ++round) {
    for (std::size_t at = 0; at < bytes.size(); at += 16384) {
      auto size = static_cast<int>(std::min<std::size_t>(16384, bytes.size() - at));
      int n = 0;
      nonce[11] = static_cast<unsigned char>(round);
      EVP_EncryptInit_ex(cipher, nullptr, nullptr, nullptr, nonce);
      EVP_EncryptUpdate(cipher, nullptr, &n, header, sizeof header);
      EVP_EncryptUpdate(cipher, sealed.data(), &n, reinterpret_cast<const unsigned char*>(bytes.data() + at), size);
      EVP_EncryptFinal_ex(cipher, sealed.data() + n, &n);
      EVP_CIPHER_CTX_ctrl(cipher, EVP_CTRL_GCM_GET_TAG, sizeof tag, tag);
      sealedBytes += size;
    }
  }
  auto seconds = threadCpuSeconds() - before;
  EVP_CIPHER_CTX_free(cipher);
  return seconds / sealedBytes;
}

// The newest picture's bytes, as the network queue holds them.
std::string latestPicture(Rig& rig) {
  std::promise<std::string> picture;
  asio::post(rig.q, [&] { picture.set_value(rig.capture.latest ? *rig.capture.latest->jpeg : std::string()); });
  return picture.get_future().get();
}

int connectTo(std::uint16_t port, int receiveBuffer = 0) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

// Splits a stream's bytes into its parts as they come: calls back with each whole part, the time
// its first byte arrived and the time its last did.
class PartSplitter {
 public:
  using Handler = std::function<void(std::string_view jpeg, Clock::time_point first, Clock::time_point last)>;
  explicit PartSplitter(Handler onPart) : onPart_(std::move(onPart)) {}

  void add(std::string_view bytes, Clock::time_point now) {
    data_.append(bytes);
    for (;;) {
      if (!inPart_) {
        auto start = data_.find("--frame\r\n", at_);
        if (start == std::string::npos) return;
        at_ = start;
        inPart_ = true;
        first_ = now;
      }
      auto lengthAt = data_.find("Content-Length: ", at_);
      auto bodyAt = data_.find("\r\n\r\n", at_);
      if (lengthAt == std::string::npos || bodyAt == std::string::npos) return;
      auto length = std::stoul(data_.substr(lengthAt + 16));
      if (data_.size() < bodyAt + 4 + length + 2) return;
      onPart_(std::string_view(data_).substr(bodyAt + 4, length), first_, now);
      data_.erase(0, bodyAt + 4 + length + 2);
      at_ = 0;
      inPart_ = false;
    }
  }

 private:
  Handler onPart_;
  std::string data_;
  std::size_t at_ = 0;
  Clock::time_point first_{};
  bool inPart_ = false;
};

// Reads a stream over plain TCP until it ends or running turns false.
void readParts(int fd, const std::atomic<bool>& running, PartSplitter::Handler onPart) {
  PartSplitter parts(std::move(onPart));
  char chunk[65536];
  while (running) {
    auto n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    parts.add(std::string_view(chunk, n), Clock::now());
  }
}

// What the server has sent so far, waiting up to the timeout for the first of it.
std::string arrived(test::TlsClient& client, std::chrono::milliseconds timeout) {
  auto bytes = client.readSome(1, timeout);
  return bytes + client.readSome(1 << 20, 0ms);
}

// Reads a stream over TLS until running turns false.
void readParts(test::TlsClient& client, const std::atomic<bool>& running, PartSplitter::Handler onPart) {
  PartSplitter parts(std::move(onPart));
  while (running) {
    auto bytes = arrived(client, 200ms);
    if (!bytes.empty()) parts.add(bytes, Clock::now());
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

// Changes a painter's colour now and then, and times each change until a viewer sees the new
// colour at the centre of a part.
class Changes {
 public:
  /// The viewer's look at a part, seen at that time.
  void look(tjhandle tj, std::string_view jpeg, std::vector<unsigned char>& rgb, Clock::time_point seenAt) {
    auto colour = centreColour(tj, jpeg, rgb);
    std::lock_guard lock(mutex_);
    if (colour == wanted_ && seenAt >= changedAt_ && shownAt_ == Clock::time_point{}) {
      shownAt_ = seenAt;
      seen_.notify_all();
    }
  }

  /// Makes that many changes, the pause before each longer by a step for six in seven of them,
  /// so they fall at every phase of the capture's pace; the milliseconds each took to be seen,
  /// sorted, without those the viewer did not see in time.
  std::vector<double> make(Painter& painter, int count, std::chrono::milliseconds pause, std::chrono::milliseconds step,
                           std::chrono::milliseconds timeout) {
    const unsigned long colours[] = {0xff0000, 0x00ff00};
    const unsigned long quantised[] = {0x010000, 0x000100};
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_for(pause + i % 7 * step);
      {
        std::lock_guard lock(mutex_);
        wanted_ = quantised[i % 2];
        shownAt_ = {};
        changedAt_ = Clock::now();
      }
      painter.paint(colours[i % 2]);
      std::unique_lock lock(mutex_);
      if (!seen_.wait_for(lock, timeout, [&] { return shownAt_ != Clock::time_point{}; })) continue;
      ms.push_back(std::chrono::duration<double, std::milli>(shownAt_ - changedAt_).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
  }

 private:
  std::mutex mutex_;
  std::condition_variable seen_;
  unsigned long wanted_ = ~0ul;
  Clock::time_point changedAt_{}, shownAt_{};
};

// A new viewer's first whole part, from the request that subscribes it, while the screen keeps
// changing: with nobody watching before, so that capture starts for it, or joining another
// viewer who watches already.
int firstPart(int trials, bool joining) {
  ChangingScreen changing;
  Rig rig;
  rig.begin(false);
  TlsStreamServer stream(rig);
  auto context = test::tlsClientContext();
  std::atomic<bool> running = true;
  std::optional<std::thread> other;
  if (joining) {
    other.emplace([&] {
      test::TlsClient client(context.get(), stream.port);
      if (client.send("GET /stream\r\n\r\n")) readParts(client, running, [](auto, auto, auto) {});
    });
  }
  std::vector<double> ms;
  for (int i = 0; i < trials; ++i) {
    std::this_thread::sleep_for(300ms);  // the last viewer is gone, and capture has stopped
    test::TlsClient client(context.get(), stream.port);
    auto asked = Clock::now();
    if (!client.send("GET /stream\r\n\r\n")) return 1;
    std::optional<Clock::time_point> whole;
    PartSplitter parts([&](std::string_view, Clock::time_point, Clock::time_point last) {
      if (!whole) whole = last;
    });
    for (auto until = asked + 2s; !whole && Clock::now() < until;) parts.add(arrived(client, 200ms), Clock::now());
    if (whole) ms.push_back(std::chrono::duration<double, std::milli>(*whole - asked).count());
  }
  running = false;
  if (other) other->join();
  std::sort(ms.begin(), ms.end());
  report("trials_seen", ms.size());
  if (ms.empty()) return 1;
  report("p50_ms", ms[ms.size() / 2]);
  report("max_ms", ms.back());
  return 0;
}

// A phone in a network namespace of its own, at that address, behind a slow link: from a change
// of the screen to the whole part that shows it at the phone, while the rest of the screen
// keeps changing so the link is never idle; and what the server's socket holds unsent meanwhile.
int slowPhone(int changes, const std::string& netns, const std::string& address) {
  ChangingScreen changing;
  Painter marker(200);
  Rig rig;
  rig.begin(false);
  TlsStreamServer stream(rig);
  Changes watched;
  std::atomic<bool> running = true;
  std::thread phone([&] {
    int ns = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) std::fprintf(stderr, "no network namespace %s\n", netns.c_str()), std::exit(1);
    close(ns);
    auto context = test::tlsClientContext();
    test::TlsClient client(context.get(), stream.port, address);
    if (!client.send("GET /stream\r\n\r\n")) std::fprintf(stderr, "no connection to the server\n"), std::exit(1);
    auto* tj = tjInitDecompress();
    std::vector<unsigned char> rgb;
    readParts(client, running, [&](std::string_view jpeg, Clock::time_point, Clock::time_point last) {
      watched.look(tj, jpeg, rgb, last);
    });
    tjDestroy(tj);
  });
  long mostUnsent = 0, unsentSum = 0, samples = 0;
  std::thread sampler([&] {
    while (running) {
      auto each = test::unsentFrom(stream.port);
      long unsent = each.empty() ? 0 : *std::max_element(each.begin(), each.end());
      mostUnsent = std::max(mostUnsent, unsent);
      unsentSum += unsent;
      ++samples;
      std::this_thread::sleep_for(20ms);
    }
  });
  std::this_thread::sleep_for(2s);  // the link is full
  long partsBefore = stream.sent->parts, bytesBefore = stream.sent->bytes;
  auto ms = watched.make(marker, changes, 700ms, 50ms, 5s);
  long parts = stream.sent->parts - partsBefore, bytes = stream.sent->bytes - bytesBefore;
  running = false;
  sampler.join();
  phone.join();
  report("changes_seen", ms.size());
  if (ms.empty() || parts == 0) return 1;
  report("p50_ms", ms[ms.size() / 2]);
  report("max_ms", ms.back());
  report("kib_per_part", bytes / 1024.0 / parts);
  report("unsent_max_kib", mostUnsent / 1024.0);
  report("unsent_mean_kib", unsentSum / 1024.0 / std::max(samples, 1l));
  return 0;
}

// The phones of the fan-out: count TLS viewers that read and drop what they get.
int tlsView(std::uint16_t port, int count, double seconds) {
  auto context = test::tlsClientContext();
  std::atomic<bool> running = true;
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&] {
      test::TlsClient client(context.get(), port);
      if (!client.send("GET /stream\r\n\r\n")) return;
      while (running) (void)arrived(client, 200ms);
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds + 1.5));
  running = false;
  for (auto& thread : threads) thread.join();
  return 0;
}

// Many viewers over the server's own TLS, or over plain TCP for what the kernel costs alone: the
// network queue's CPU per part sent, against AES-GCM alone on the same bytes, sealed on another
// thread over the same seconds, so that both run on the machine as it is then.
template <typename Stream>
int fanout(int count, double seconds) {
  ChangingScreen changing;
  Rig rig;
  rig.begin();
  Stream stream(rig);
  constexpr bool tls = std::is_same_v<Stream, TlsStreamServer>;
  Helper phones({tls ? "tlsview" : "view", std::to_string(stream.port), std::to_string(count), std::to_string(seconds)});
  std::this_thread::sleep_for(1s);
  auto picture = latestPicture(rig);
  if (picture.empty()) return 1;
  std::atomic<bool> sealing = true;
  double aesPerByte = 0;
  std::thread cipher([&] { aesPerByte = aesGcmSecondsPerByte(picture, sealing); });
  auto cpuBefore = cpuSecondsOf(rig.thread);
  auto [userBefore, systemBefore] = userAndSystemSeconds(rig.queueThread);
  long partsBefore = stream.sent->parts, bytesBefore = stream.sent->bytes;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  auto cpu = cpuSecondsOf(rig.thread) - cpuBefore;
  auto [user, system] = userAndSystemSeconds(rig.queueThread);
  long parts = stream.sent->parts - partsBefore, bytes = stream.sent->bytes - bytesBefore;
  sealing = false;
  cipher.join();
  phones.join();
  if (parts == 0) return 1;
  auto aes = aesPerByte * bytes / parts;
  report("parts_per_second", parts / seconds);
  report("kib_per_part", bytes / 1024.0 / parts);
  report("cpu_us_per_part", cpu * 1e6 / parts);
  report("user_us_per_part", (user - userBefore) * 1e6 / parts);
  report("system_us_per_part", (system - systemBefore) * 1e6 / parts);
  report("aes_us_per_part", aes * 1e6);
  report("ratio", cpu / parts / aes);
  return 0;
}

int latency(int changes) {
  Painter painter;
  Rig rig;
  rig.begin();
  StreamServer stream(rig);
  int fd = connectTo(stream.port);
  Changes watched;
  std::atomic<bool> running = true;
  std::thread viewer([&] {
    auto* tj = tjInitDecompress();
    std::vector<unsigned char> rgb;
    readParts(fd, running, [&](std::string_view jpeg, Clock::time_point first, Clock::time_point) {
      watched.look(tj, jpeg, rgb, first);
    });
    tjDestroy(tj);
  });
  auto ms = watched.make(painter, changes, 40ms, 5ms, 2s);
  running = false;
  shutdown(fd, SHUT_RDWR);
  viewer.join();
  close(fd);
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
      readParts(fd, running, [&](std::string_view, Clock::time_point, Clock::time_point) { ++parts[i]; });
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
  // As the server does: a phone that goes away mid-write must not end the program.
  signal(SIGPIPE, SIG_IGN);
  std::string mode = argv[1];
  double amount = std::atof(argv[2]);
  if (mode == "paint") return paintOnly(amount);
  if (mode == "paintline") return paintOnly(amount, lineRows);
  if (mode == "line") return ours(amount, "paintline");
  if (mode == "paintpointer") return pointerOnly(amount);
  if (mode == "pointer") return ours(amount, "paintpointer", true);
  if (mode == "grab") return grabOnly(amount);
  if (mode == "ours") return ours(amount);
  if (mode == "bare") return bare(amount);
  if (mode == "idle") return idle(amount, false);
  if (mode == "unwatched") return idle(amount, true);
  if (mode == "latency") return latency(static_cast<int>(amount));
  if (mode == "view" && argc >= 5)
    return view(static_cast<std::uint16_t>(amount), std::atoi(argv[3]), std::atof(argv[4]),
                argc > 5 && std::string(argv[5]) == "stalled");
  if (mode == "tlsview" && argc >= 5)
    return tlsView(static_cast<std::uint16_t>(amount), std::atoi(argv[3]), std::atof(argv[4]));
  if (mode == "firstpart") return firstPart(static_cast<int>(amount), argc > 3 && std::string(argv[3]) == "joining");
  if (mode == "slowphone" && argc >= 5) return slowPhone(static_cast<int>(amount), argv[3], argv[4]);
  if (mode == "fanout" && argc >= 4) {
    bool plain = argc > 4 && std::string(argv[4]) == "plain";
    return (plain ? fanout<StreamServer> : fanout<TlsStreamServer>)(static_cast<int>(amount), std::atof(argv[3]));
  }
  if (mode == "viewers" && argc >= 4)
    return viewers(static_cast<int>(amount), std::atof(argv[3]), argc > 4 && std::string(argv[4]) == "stalled");
  return 2;
}
