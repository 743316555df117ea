#include "server/network/outgoing.h"

#include <algorithm>

namespace vistrelo {

Outgoing::Outgoing(std::vector<Chunk> pieces) : pieces_(std::move(pieces)) {
  gathered_.reserve(tlsRecord);
  skipEmpty();
}

std::string_view Outgoing::next(std::size_t most) {
  if (done()) return {};
  if (span_ != 0) return gathered_.empty() ? std::string_view(*pieces_[piece_]).substr(offset_, span_) : gathered_;
  std::string_view piece = *pieces_[piece_];
  auto left = piece.size() - offset_;
  bool last = std::all_of(pieces_.begin() + piece_ + 1, pieces_.end(), [](const Chunk& rest) { return rest->empty(); });
  if (left >= tlsRecord || last) {
    span_ = std::min(last ? left : left - left % tlsRecord, std::max(most - most % tlsRecord, tlsRecord));
    return piece.substr(offset_, span_);
  }
  // The tail of a piece and the start of what follows: one record, as full as the rest allows.
  for (auto at = piece_, from = offset_; at < pieces_.size() && gathered_.size() < tlsRecord; ++at, from = 0) {
    std::string_view bytes = *pieces_[at];
    gathered_.append(bytes.substr(from, std::min(bytes.size() - from, tlsRecord - gathered_.size())));
  }
  span_ = gathered_.size();
  return gathered_;
}

void Outgoing::take() {
  for (auto left = span_; left != 0;) {
    auto step = std::min(left, pieces_[piece_]->size() - offset_);
    offset_ += step;
    left -= step;
    skipEmpty();
  }
  span_ = 0;
  gathered_.clear();
}

void Outgoing::skipEmpty() {
  while (piece_ < pieces_.size() && offset_ == pieces_[piece_]->size()) {
    ++piece_;
    offset_ = 0;
  }
}

}  // namespace vistrelo
