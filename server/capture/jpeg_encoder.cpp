#include "server/capture/jpeg_encoder.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jpeglib.h>

namespace vistrelo {
namespace {

constexpr int quality = 50;
constexpr int bandRows = 16;  // one row of 4:2:0 blocks

// Where the compressor writes: straight into the string a viewer will be sent, grown as needed.
struct StringDestination {
  jpeg_destination_mgr manager;
  std::string* out = nullptr;
};

void startOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  dest->out->resize(std::max<std::size_t>(dest->out->capacity(), 1 << 16));
  dest->manager.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data());
  dest->manager.free_in_buffer = dest->out->size();
}

boolean growOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  auto used = dest->out->size();
  dest->out->resize(used * 2);
  dest->manager.next_output_byte = reinterpret_cast<JOCTET*>(dest->out->data() + used);
  dest->manager.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void endOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->manager.free_in_buffer);
}

struct ErrorExit {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg's errors must not return; they come back to compress() as a failure instead.
[[noreturn]] void failCompression(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorExit*>(cinfo->err)->jump, 1);
}

}  // namespace

struct JpegEncoder::Compressor {
  Compressor() {
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = failCompression;
    error.manager.output_message = [](j_common_ptr) {};
    jpeg_create_compress(&cinfo);
    destination.manager = {.init_destination = startOutput,
                           .empty_output_buffer = growOutput,
                           .term_destination = endOutput};
    cinfo.dest = &destination.manager;
  }
  ~Compressor() { jpeg_destroy_compress(&cinfo); }

  jpeg_compress_struct cinfo{};
  ErrorExit error{};
  StringDestination destination;
};

namespace {

// Fills the band with the scaled rows from `first` on, or points at the frame's own rows.
int nextRows(const Frame& frame, OutputSize size, int first, std::vector<std::uint8_t>& band, JSAMPROW* rows) {
  int count = std::min(bandRows, size.height - first);
  bool same = size.width == frame.width && size.height == frame.height;
  for (int i = 0; i < count; ++i) {
    rows[i] = same ? const_cast<JSAMPROW>(frame.pixels + static_cast<std::size_t>(first + i) * frame.stride)
                   : band.data() + static_cast<std::size_t>(i) * size.width * 4;
  }
  if (same) return count;
  // libyuv writes a clip at its place in the whole picture; shift the base so it lands in the band.
  auto stride = static_cast<std::uintptr_t>(size.width) * 4;
  auto* base = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(band.data()) - first * stride);
  if (libyuv::ARGBScaleClip(frame.pixels, frame.stride, frame.width, frame.height, base, static_cast<int>(stride),
                            size.width, size.height, 0, first, size.width, count, libyuv::kFilterBilinear) != 0)
    return 0;
  return count;
}

// No object with a destructor may live here: a libjpeg error jumps straight back to the setjmp.
bool compress(jpeg_compress_struct& cinfo, ErrorExit& error, const Frame& frame, OutputSize size,
              std::vector<std::uint8_t>& band) {
  if (setjmp(error.jump)) {
    jpeg_abort_compress(&cinfo);
    return false;
  }
  cinfo.image_width = static_cast<JDIMENSION>(size.width);
  cinfo.image_height = static_cast<JDIMENSION>(size.height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);  // 4:2:0
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW rows[bandRows];
  while (cinfo.next_scanline < cinfo.image_height) {
    int count = nextRows(frame, size, static_cast<int>(cinfo.next_scanline), band, rows);
    if (count == 0) {
      jpeg_abort_compress(&cinfo);
      return false;
    }
    jpeg_write_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

}  // namespace

JpegEncoder::JpegEncoder() : compressor_(std::make_unique<Compressor>()) {}

JpegEncoder::~JpegEncoder() = default;

std::shared_ptr<std::string> JpegEncoder::freeBuffer() {
  for (auto& buffer : buffers_) {
    if (buffer.use_count() == 1) {
      // The last viewer let go on another thread; see its writes finished before reusing.
      std::atomic_thread_fence(std::memory_order_acquire);
      return buffer;
    }
  }
  return buffers_.emplace_back(std::make_shared<std::string>());
}

Chunk JpegEncoder::encode(const Frame& frame, OutputSize size) {
  if (!frame.pixels || size.width <= 0 || size.height <= 0) return nullptr;
  band_.resize(static_cast<std::size_t>(size.width) * bandRows * 4);
  auto buffer = freeBuffer();
  compressor_->destination.out = buffer.get();
  if (!compress(compressor_->cinfo, compressor_->error, frame, size, band_)) return nullptr;
  return buffer;
}

}  // namespace vistrelo
