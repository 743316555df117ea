#include "server/capture/jpeg_encoder.h"

#include <libyuv/scale_argb.h>
#include <turbojpeg.h>

#include <atomic>

namespace vistrelo {
namespace {

constexpr int quality = 50;

}  // namespace

JpegEncoder::JpegEncoder() : tj_(tjInitCompress()) {}

JpegEncoder::~JpegEncoder() {
  tjFree(jpeg_);
  if (tj_) tjDestroy(tj_);
}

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
  if (!tj_ || !frame.pixels || size.width <= 0 || size.height <= 0) return nullptr;
  const std::uint8_t* pixels = frame.pixels;
  int stride = frame.stride;
  if (size.width != frame.width || size.height != frame.height) {
    scaled_.resize(static_cast<std::size_t>(size.width) * size.height * 4);
    if (libyuv::ARGBScale(frame.pixels, frame.stride, frame.width, frame.height, scaled_.data(), size.width * 4,
                          size.width, size.height, libyuv::kFilterBilinear) != 0)
      return nullptr;
    pixels = scaled_.data();
    stride = size.width * 4;
  }
  auto bound = tjBufSize(size.width, size.height, TJSAMP_420);
  if (bound > capacity_) {
    tjFree(jpeg_);
    jpeg_ = tjAlloc(static_cast<int>(bound));
    capacity_ = jpeg_ ? bound : 0;
    if (!jpeg_) return nullptr;
  }
  unsigned long length = capacity_;
  if (tjCompress2(tj_, pixels, size.width, stride, size.height, TJPF_BGRX, &jpeg_, &length, TJSAMP_420, quality,
                  TJFLAG_NOREALLOC | TJFLAG_FASTDCT) != 0)
    return nullptr;
  auto buffer = freeBuffer();
  buffer->assign(reinterpret_cast<const char*>(jpeg_), length);
  return buffer;
}

}  // namespace vistrelo
