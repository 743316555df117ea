#pragma once
// A message on its way into TLS, handed over so that its records come out full: whole records'
// worth straight from the pieces, uncopied, and only the few bytes around the pieces' seams
// gathered into one record of their own.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "server/network/transport.h"

namespace vistrelo {

/// The most plaintext one TLS record carries.
inline constexpr std::size_t tlsRecord = 16384;

class Outgoing {
 public:
  explicit Outgoing(std::vector<Chunk> pieces);

  /// Whether every byte has been handed over.
  [[nodiscard]] bool done() const { return piece_ == pieces_.size(); }
  /// The next bytes to hand over: whole records of one piece where it has them (at most `most`,
  /// a whole number of records), or the rest of the last piece, else up to one record gathered
  /// across the pieces. The same bytes until taken.
  [[nodiscard]] std::string_view next(std::size_t most = std::string_view::npos);
  /// The bytes next() gave are handed over.
  void take();

 private:
  void skipEmpty();

  std::vector<Chunk> pieces_;
  std::size_t piece_ = 0;   // the piece the next byte is in
  std::size_t offset_ = 0;  // and where in it
  std::string gathered_;
  std::size_t span_ = 0;  // bytes of the message that next() gave, so far not taken
};

}  // namespace vistrelo
