#pragma once
// Frames to JPEG at quality 50, scaled with libyuv when the output is smaller, a band of rows at
// a time so that the scaled picture never leaves the cache; every buffer is reused. A frame that
// says which rows changed costs only the bands they reach: the others keep their bytes from the
// picture before, and the result is the same file a whole encode would make.

#include <cstdint>
#include <memory>
#include <vector>

#include "server/capture/jpeg_bands.h"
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
  /// A frame whose changed rows are listed must follow one of the same size encoded here.
  [[nodiscard]] Chunk encode(const Frame& frame, OutputSize size);

 private:
  struct Compressor;

  [[nodiscard]] std::shared_ptr<std::string> freeBuffer();
  [[nodiscard]] bool encodeWhole(const Frame& frame, OutputSize size, std::string& jpeg);
  [[nodiscard]] bool encodeChanged(const Frame& frame, OutputSize size, std::string& jpeg);

  std::unique_ptr<Compressor> compressor_;
  std::vector<std::uint8_t> band_;
  std::vector<std::shared_ptr<std::string>> buffers_;
  OutputSize kept_;    // the size of the picture whose bands are kept; none after a failure
  JpegBands pieces_;   // that picture in bands
  std::string bandJpeg_;
  std::vector<Rows> changedRows_;
};

}  // namespace vistrelo
