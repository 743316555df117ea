#include "server/backend/gnome/pipewire_screen.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "server/backend/gnome/changed_rows.h"
#include "server/capture/cursor_overlay.h"

// PipeWire's parameter builders are GNU C statement expressions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

namespace vistrelo {
namespace {

using Clock = std::chrono::steady_clock;

// Mutter asks for room for a pointer image this large, and a smaller ceiling meets its offer
// nowhere: the stream then carries no pointer at all.
constexpr int largestCursor = 384;
constexpr int cursorMetaSize(int side) {
  return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + side * side * 4;
}

// The pointer image words the overlay wants (premultiplied ARGB) from a cursor bitmap.
void readCursorBitmap(const spa_meta_bitmap& bitmap, std::vector<std::uint32_t>& argb) {
  const auto* rows = reinterpret_cast<const std::uint8_t*>(&bitmap) + bitmap.offset;
  argb.resize(static_cast<std::size_t>(bitmap.size.width) * bitmap.size.height);
  bool rgba = bitmap.format == SPA_VIDEO_FORMAT_RGBA;
  for (std::uint32_t y = 0; y < bitmap.size.height; ++y) {
    for (std::uint32_t x = 0; x < bitmap.size.width; ++x) {
      const auto* p = rows + y * bitmap.stride + x * 4;
      std::uint32_t red = rgba ? p[0] : p[2], blue = rgba ? p[2] : p[0];
      argb[y * bitmap.size.width + x] = std::uint32_t(p[3]) << 24 | red << 16 | std::uint32_t(p[1]) << 8 | blue;
    }
  }
}

class PipeWireScreen final : public Screen {
 public:
  PipeWireScreen(std::shared_ptr<SharedSession> sessions, std::chrono::milliseconds idleEvery)
      : sessions_(std::move(sessions)), idleEvery_(idleEvery) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  }

  ~PipeWireScreen() override { stop(); }

  Result<Listing> displays() override {
    auto session = sessions_->current();
    if (!session) return Unexpected(session.error());
    auto display = (*session)->display();
    if (display.pixels.width <= 0 || display.pixels.height <= 0) return Listing{};
    return Listing{.displays = {display}, .mainId = display.id};
  }

  Result<void> start(const Display&, OutputSize, bool showsCursor, FrameHandler onFrame,
                     StopHandler onStop) override {
    auto session = sessions_->current();
    if (!session) return Unexpected(session.error());
    session_ = *session;
    pointerImage_ = sessions_->pointer();
    cursorWanted_ = showsCursor;
    onFrame_ = std::move(onFrame);
    onStop_ = std::move(onStop);
    loop_ = pw_thread_loop_new("vistrelo.cap", nullptr);
    if (!loop_) return failure("PipeWire is not available");
    auto* loop = pw_thread_loop_get_loop(loop_);
    context_ = pw_context_new(loop, nullptr, 0);
    core_ = context_ ? pw_context_connect(context_, nullptr, 0) : nullptr;
    if (!core_) {
      release();
      return failure("the PipeWire daemon does not answer");
    }
    stream_ = pw_stream_new(core_, "vistrelo",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    static const pw_stream_events events = {
        .version = PW_VERSION_STREAM_EVENTS,
        .state_changed = [](void* self, pw_stream_state, pw_stream_state state, const char* error) {
          static_cast<PipeWireScreen*>(self)->stateChanged(state, error);
        },
        .param_changed = [](void* self, std::uint32_t id, const spa_pod* param) {
          static_cast<PipeWireScreen*>(self)->paramChanged(id, param);
        },
        // A stream whose node went away, as a compositor session's that ended, takes its
        // buffers back: the one held is gone with them.
        .remove_buffer = [](void* self, pw_buffer* buffer) {
          auto* screen = static_cast<PipeWireScreen*>(self);
          if (screen->held_ == buffer) screen->held_ = nullptr;
        },
        .process = [](void* self) { static_cast<PipeWireScreen*>(self)->process(); },
    };
    pw_stream_add_listener(stream_, &listener_, &events, this);
    // Whole frames in memory the process can map, at most 30 a second; without a modifier in the
    // offer the compositor sends no DMA-BUF. A monitor's stream has the monitor's size, while a
    // virtual monitor takes the size the grab asks for.
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    auto pixels = session_->display().pixels;
    bool sized = session_->recording() == Recording::virtualMonitor;
    spa_rectangle size{std::uint32_t(pixels.width), std::uint32_t(pixels.height)};
    spa_rectangle smallest = sized ? size : spa_rectangle{1, 1}, largest = sized ? size : spa_rectangle{16384, 16384};
    spa_fraction variable{0, 1}, rate{30, 1}, slowest{0, 1}, fastest{30, 1};
    const spa_pod* offer = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    // The node id as the target: the target.object property would want the object's serial.
    if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, session_->node(),
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), &offer,
                          1) < 0) {
      release();
      return failure("the screen cast stream could not be connected");
    }
    wakeup_ = pw_loop_add_event(loop, [](void* self, std::uint64_t) { static_cast<PipeWireScreen*>(self)->use(); }, this);
    timer_ = pw_loop_add_timer(loop, [](void* self, std::uint64_t) { static_cast<PipeWireScreen*>(self)->tick(); }, this);
    auto every = std::chrono::duration_cast<std::chrono::nanoseconds>(idleEvery_ / 4);
    timespec interval{static_cast<time_t>(every.count() / 1'000'000'000), static_cast<long>(every.count() % 1'000'000'000)};
    pw_loop_update_timer(loop, timer_, &interval, &interval, false);
    lastCallback_ = Clock::now();
    watcher_ = session_->watch([this](const std::string& why) { stopped(why); });
    if (pw_thread_loop_start(loop_) < 0) {
      release();
      return failure("the capture thread could not start");
    }
    return {};
  }

  void showCursor(bool on) override { cursorWanted_ = on; }

  // Unwatched, the newest buffer is held back uncopied, and copied once someone watches again.
  void watch(bool on) override {
    bool was = watched_.exchange(on);
    if (on && !was) frameWanted_ = true;
    if (on && !was && wakeup_) pw_loop_signal_event(pw_thread_loop_get_loop(loop_), wakeup_);
  }

  // The compositor's screen cast shows every window; there is nothing to leave out.
  void refilter() override {}

  void stop() override {
    if (!loop_) return;
    release();
  }

 private:
  void release() {
    if (session_ && watcher_ >= 0) session_->unwatch(watcher_);
    watcher_ = -1;
    if (loop_) pw_thread_loop_stop(loop_);
    if (timer_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), timer_);
    if (wakeup_) pw_loop_destroy_source(pw_thread_loop_get_loop(loop_), wakeup_);
    if (stream_ && held_) pw_stream_queue_buffer(stream_, held_);
    if (stream_) pw_stream_destroy(stream_);
    if (core_) pw_core_disconnect(core_);
    if (context_) pw_context_destroy(context_);
    if (loop_) pw_thread_loop_destroy(loop_);
    timer_ = nullptr, wakeup_ = nullptr, held_ = nullptr, stream_ = nullptr, core_ = nullptr, context_ = nullptr, loop_ = nullptr;
    session_.reset();
  }

  // Once per grab, from whichever thread saw the end first.
  void stopped(const std::string& why) {
    if (!stopReported_.exchange(true)) onStop_(why);
  }

  void stateChanged(pw_stream_state state, const char* error) {
    if (state == PW_STREAM_STATE_ERROR) stopped(std::string("the screen cast stream failed: ") + (error ? error : "?"));
  }

  void paramChanged(std::uint32_t id, const spa_pod* param) {
    if (!param || id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    width_ = static_cast<int>(info.size.width);
    height_ = static_cast<int>(info.size.height);
    std::uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
            SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr)))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor),
            SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64), cursorMetaSize(1), cursorMetaSize(largestCursor)))),
    };
    pw_stream_update_params(stream_, params, 2);
  }

  // A buffer with only the pointer's metadata goes back at once and leaves the picture held
  // before in place: the compositor sends a still screen's picture once, and one that came just
  // before such a buffer, unwatched or in the same wake-up, was lost with the buffer it came in.
  void process() {
    while (auto* next = pw_stream_dequeue_buffer(stream_)) {
      readCursor(*next->buffer);
      if (!hasPicture(*next->buffer)) {
        pw_stream_queue_buffer(stream_, next);
        continue;
      }
      if (held_) pw_stream_queue_buffer(stream_, held_);
      held_ = next;
      fresh_ = true;
    }
    use();
  }

  [[nodiscard]] bool hasPicture(const spa_buffer& buffer) const {
    const auto& data = buffer.datas[0];
    return data.data && data.chunk->size > 0 && !(data.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) && width_ > 0 &&
           height_ > 0;
  }

  // Copies the held buffer when it holds a new picture and someone watches, and sends it; a new
  // watcher gets the screen of now even when it did not change.
  void use() {
    if (!watched_ || !held_) return;
    bool wanted = frameWanted_.exchange(false);
    if (fresh_) {
      const auto& data = held_->buffer->datas[0];
      int stride = data.chunk->stride > 0 ? data.chunk->stride : width_ * 4;
      const auto* rows = static_cast<const std::uint8_t*>(data.data) + data.chunk->offset;
      copyChangedRows(rows, stride, width_, height_, pristine_, changed_);
      fresh_ = false;
      // A picture the same as the one before, as when only the pointer moved, changes no row.
      if (!changed_.empty() || wanted) return send(wanted);
    }
    if (wanted || (cursorWanted_ && cursorMoved_)) send();
  }

  // The pointer as the stream's metadata shows it: where it is, and its image when it changed.
  void readCursor(const spa_buffer& buffer) {
    auto* cursor = static_cast<spa_meta_cursor*>(
        spa_buffer_find_meta_data(const_cast<spa_buffer*>(&buffer), SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (!cursor || !spa_meta_cursor_is_valid(cursor)) return;
    Point at{double(cursor->position.x), double(cursor->position.y)};
    session_->sawPointer(at);
    cursorMoved_ = cursorMoved_ || at != cursorAt_;
    cursorAt_ = at;
    if (cursor->bitmap_offset < sizeof(spa_meta_cursor)) return;
    const auto* bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
    if (!spa_meta_bitmap_is_valid(bitmap)) return;
    pointerImage_.hotspot = {double(cursor->hotspot.x), double(cursor->hotspot.y)};
    pointerImage_.size = {static_cast<int>(bitmap->size.width), static_cast<int>(bitmap->size.height)};
    if (bitmap->offset >= sizeof(spa_meta_bitmap) && bitmap->size.width <= largestCursor &&
        bitmap->size.height <= largestCursor) {
      readCursorBitmap(*bitmap, pointerImage_.argb);
    } else {
      pointerImage_.argb.clear();  // hidden
    }
    sessions_->rememberPointer(pointerImage_);
    cursorMoved_ = true;
  }

  // Nothing once the grab stopped: a sign of life after that would keep the watchdog from
  // making a new grab. Only the rows that changed are named when neither this picture nor the
  // one sent before has the pointer drawn in, and the viewer did not ask for the whole anew.
  void send(bool whole = true) {
    if (pristine_.empty() || stopReported_ || !watched_) return;
    const std::uint8_t* pixels = pristine_.data();
    bool cursor = cursorWanted_;
    bool drawn = cursor && !pointerImage_.argb.empty();
    std::span<const Rows> changed;
    if (!whole && !drawn && !drewPointer_) changed = changed_;
    drewPointer_ = drawn;
    if (drawn) {
      drawn_ = pristine_;
      const auto& [hotspot, size, argb] = pointerImage_;
      CursorPicture picture{static_cast<int>(cursorAt_.x - hotspot.x), static_cast<int>(cursorAt_.y - hotspot.y),
                            size.width, size.height, argb};
      drawCursor(drawn_.data(), width_ * 4, width_, height_, picture);
      pixels = drawn_.data();
    }
    drawnCursor_ = cursor;
    cursorMoved_ = false;
    onFrame_(Frame{FrameStatus::complete, pixels, width_, height_, width_ * 4, changed});
    lastCallback_ = Clock::now();
  }

  // A still screen gets no buffers at all, so the signs of life and a changed pointer setting
  // come from here.
  void tick() {
    if (stopReported_) return;
    if (cursorWanted_ != drawnCursor_) return send();
    if (Clock::now() - lastCallback_ < idleEvery_) return;
    onFrame_(Frame{});
    lastCallback_ = Clock::now();
  }

  std::shared_ptr<SharedSession> sessions_;
  std::chrono::milliseconds idleEvery_;
  std::shared_ptr<MutterSession> session_;
  int watcher_ = -1;
  FrameHandler onFrame_;
  StopHandler onStop_;
  std::atomic<bool> stopReported_ = false;
  std::atomic<bool> cursorWanted_ = false;
  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook listener_{};
  spa_source* timer_ = nullptr;
  spa_source* wakeup_ = nullptr;
  std::atomic<bool> watched_ = true;
  std::atomic<bool> frameWanted_ = false;
  // Touched on the capture thread only, from here on.
  pw_buffer* held_ = nullptr;  // the newest buffer, kept from the compositor until the next comes
  bool fresh_ = false;         // it holds a picture not sent yet
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pristine_;  // the newest frame as the compositor sent it
  std::vector<Rows> changed_;           // its rows that differ from the frame before
  bool drewPointer_ = false;            // the picture sent last had the pointer drawn in
  std::vector<std::uint8_t> drawn_;     // the same with the pointer drawn in
  Clock::time_point lastCallback_;
  bool drawnCursor_ = false;
  bool cursorMoved_ = false;
  Point cursorAt_;
  PointerImage pointerImage_;
};

}  // namespace

std::unique_ptr<Screen> makePipeWireScreen(std::shared_ptr<SharedSession> sessions, std::chrono::milliseconds idleEvery) {
  return std::make_unique<PipeWireScreen>(std::move(sessions), idleEvery);
}

}  // namespace vistrelo

#pragma GCC diagnostic pop
