#include "server/capture/jpeg_encoder.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <thread>

#include <jpeglib.h>

#include "server/capture/jpeg_bands.h"

namespace vistrelo {
namespace {

constexpr int quality = 50;

// Where the compressor writes: a string grown as needed and never shrunk, since growing a
// string fills it (a whole frame's worth of zeros for every piece, had it shrunk to each piece).
struct StringDestination {
  jpeg_destination_mgr manager;
  std::string* out = nullptr;
  std::size_t length = 0;  // of what was written
};

void startOutput(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<StringDestination*>(cinfo->dest);
  if (dest->out->size() < 1 << 16) dest->out->resize(1 << 16);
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
  dest->length = dest->out->size() - dest->manager.free_in_buffer;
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
  std::vector<std::uint8_t> band;  // scaled rows
  std::string jpeg;                // a run of bands as a JPEG of its own
  bool failed = false;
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

// The output picture's rows from `rows.top` down, as a JPEG of their own; the whole picture is
// one with all of them. A restart marker after every band, with the standard Huffman tables
// that jpeg_set_defaults chooses: so a band's bytes are the same in any picture that holds it.
// No object with a destructor may live here: a libjpeg error jumps straight back to the setjmp.
bool compress(jpeg_compress_struct& cinfo, ErrorExit& error, const Frame& frame, OutputSize size, Rows picked,
              std::vector<std::uint8_t>& band) {
  if (setjmp(error.jump)) {
    jpeg_abort_compress(&cinfo);
    return false;
  }
  cinfo.image_width = static_cast<JDIMENSION>(size.width);
  cinfo.image_height = static_cast<JDIMENSION>(picked.bottom - picked.top);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_EXT_BGRX;
  jpeg_set_defaults(&cinfo);  // 4:2:0
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.dct_method = JDCT_IFAST;
  cinfo.restart_in_rows = 1;
  jpeg_start_compress(&cinfo, TRUE);
  JSAMPROW rows[bandRows];
  while (cinfo.next_scanline < cinfo.image_height) {
    int count = nextRows(frame, size, picked.top + static_cast<int>(cinfo.next_scanline), band, rows);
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

// Fewer bands than this are not worth a thread's waking up (some tens of microseconds); at
// 1600 pixels a row, 8 bands take about 0.7 ms to encode.
constexpr int fewestBandsPerPart = 8;
constexpr int mostParts = 4;

int encodingParts() {
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 1, mostParts);
}

JpegEncoder::JpegEncoder(int parts) : pool_(std::max(parts, 1) - 1, "vistrelo.jpeg") {
  for (int i = 0; i < pool_.width(); ++i) compressors_.push_back(std::make_unique<Compressor>());
}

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
  bool whole = frame.changed.empty() || size != kept_;
  kept_ = {};  // until the new bands are in
  auto touched = bandsToEncode(frame, size, whole);
  if (whole) pieces_.bands.assign(touched.size(), {});
  runs_ = shareBands(touched, pool_.width(), fewestBandsPerPart);
  int parts = runs_.empty() ? 0 : runs_.back().part + 1;
  pool_.run(parts, [&](int part) { compressors_[static_cast<std::size_t>(part)]->failed = !encodePart(frame, size, part); });
  for (int part = 0; part < parts; ++part)
    if (compressors_[static_cast<std::size_t>(part)]->failed) return nullptr;
  if (!setPictureHeight(pieces_.header, size.height)) return nullptr;
  auto buffer = freeBuffer();
  spliceBands(pieces_, *buffer);
  kept_ = size;
  return buffer;
}

// Every band for a whole frame; else those the change reaches, in the output's rows, where a
// scaled row reads its neighbours.
std::vector<bool> JpegEncoder::bandsToEncode(const Frame& frame, OutputSize size, bool whole) {
  if (whole) return std::vector<bool>(static_cast<std::size_t>((size.height + bandRows - 1) / bandRows), true);
  changedRows_.clear();
  for (auto rows : frame.changed) changedRows_.push_back(scaledRows(rows, frame.height, size.height));
  return touchedBands(changedRows_, size.height);
}

// The part's runs of bands, each as one piece, since every piece costs a compressor's set-up;
// their bands go into their places among the kept ones, which no other part touches. The run
// from the top brings the header, with its own height in it.
bool JpegEncoder::encodePart(const Frame& frame, OutputSize size, int part) {
  auto& compressor = *compressors_[static_cast<std::size_t>(part)];
  compressor.band.resize(static_cast<std::size_t>(size.width) * bandRows * 4);
  compressor.destination.out = &compressor.jpeg;
  for (const auto& run : runs_) {
    if (run.part != part) continue;
    int top = run.first * bandRows, bottom = std::min(run.end * bandRows, size.height);
    if (!compress(compressor.cinfo, compressor.error, frame, size, {top, bottom}, compressor.band)) return false;
    auto pieces = splitBands(std::string_view(compressor.jpeg).substr(0, compressor.destination.length));
    if (!pieces || static_cast<int>(pieces->bands.size()) != run.end - run.first) return false;
    std::move(pieces->bands.begin(), pieces->bands.end(), pieces_.bands.begin() + run.first);
    if (run.first == 0) pieces_.header = std::move(pieces->header);
  }
  return true;
}

}  // namespace vistrelo
