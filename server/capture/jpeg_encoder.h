#pragma once
// Frames to JPEG: libyuv scaling when the output is smaller, TurboJPEG at quality 50, with every
// buffer reused from frame to frame.

#include <cstdint>
#include <memory>
#include <vector>

#include "server/capture/screen.h"
#include "server/capture/sizing.h"
#include "server/core/transport.h"

namespace vistrelo {

class JpegEncoder {
 public:
  JpegEncoder();
  ~JpegEncoder();
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;

  /// The frame at the given size as JPEG bytes, or null when encoding fails. The bytes are
  /// shared with whoever still sends them; their buffer is reused once nobody holds it.
  [[nodiscard]] Chunk encode(const Frame& frame, OutputSize size);

 private:
  [[nodiscard]] std::shared_ptr<std::string> freeBuffer();

  void* tj_;
  std::vector<std::uint8_t> scaled_;
  unsigned char* jpeg_ = nullptr;
  unsigned long capacity_ = 0;
  std::vector<std::shared_ptr<std::string>> buffers_;
};

}  // namespace vistrelo
