#pragma once
// Frames to JPEG at quality 50, scaled with libyuv when the output is smaller, a band of rows at
// a time so that the scaled picture never leaves the cache; every buffer is reused. A frame that
// says which rows changed costs only the bands they reach: the others keep their bytes from the
// picture before, and the result is the same file a whole encode would make. The bands of a
// large change are shared among a few threads, each encoding its own rows: on free cores the
// picture is ready in a third of the time; on cores busy with other work, no sooner, and for
// 8-17% more CPU than one thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "server/capture/jpeg_bands.h"
#include "server/capture/screen.h"
#include "server/capture/sizing.h"
#include "server/capture/worker_pool.h"
#include "server/network/transport.h"

namespace vistrelo {

/// How many parts a frame's bands are shared among on this machine: a few, leaving cores for
/// the rest of the system.
[[nodiscard]] int encodingParts();

class JpegEncoder {
 public:
  /// An encoder that shares a large change's bands among that many parts at once.
  explicit JpegEncoder(int parts = encodingParts());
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
  [[nodiscard]] std::vector<bool> bandsToEncode(const Frame& frame, OutputSize size, bool whole);
  [[nodiscard]] bool encodePart(const Frame& frame, OutputSize size, int part);

  std::vector<std::unique_ptr<Compressor>> compressors_;  // one for each part
  std::vector<std::shared_ptr<std::string>> buffers_;
  OutputSize kept_;    // the size of the picture whose bands are kept; none after a failure
  JpegBands pieces_;   // that picture in bands
  std::vector<Rows> changedRows_;
  std::vector<BandRun> runs_;  // of the frame under way
  WorkerPool pool_;            // after what its threads use, so it stops first
};

}  // namespace vistrelo
