#pragma once
// Frames to JPEG at quality 50, scaled with libyuv when the output is smaller, a band of rows at
// a time so that the scaled picture never leaves the cache; every buffer is reused.

#include <cstdint>
#include <memory>
#include <vector>

#include "server/capture/screen.h"
#include "server/capture/sizing.h"
#include "server/network/transport.h"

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
  struct Compressor;

  [[nodiscard]] std::shared_ptr<std::string> freeBuffer();

  std::unique_ptr<Compressor> compressor_;
  std::vector<std::uint8_t> band_;
  std::vector<std::shared_ptr<std::string>> buffers_;
};

}  // namespace vistrelo
