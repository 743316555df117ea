// Messages handed to TLS: every byte once and in order, in as few records as the bytes allow,
// and only the bytes around the pieces' seams copied.

#include "server/network/outgoing.h"

#include <gtest/gtest.h>

namespace vistrelo {
namespace {

struct Handed {
  std::string bytes;
  std::vector<std::size_t> spans;
  std::size_t copied = 0;
};

// Hands the whole message over, asking for each span twice as a retried write does.
Handed handOver(const std::vector<Chunk>& pieces, std::size_t most) {
  Outgoing message(pieces);
  Handed handed;
  while (!message.done()) {
    auto span = message.next(most);
    EXPECT_EQ(message.next(most).data(), span.data());
    EXPECT_LE(span.size(), std::max(most, tlsRecord));
    EXPECT_FALSE(span.empty());
    handed.bytes.append(span);
    handed.spans.push_back(span.size());
    bool inPiece = std::any_of(pieces.begin(), pieces.end(), [&](const Chunk& piece) {
      return span.data() >= piece->data() && span.data() + span.size() <= piece->data() + piece->size();
    });
    if (!inPiece) handed.copied += span.size();
    message.take();
  }
  return handed;
}

// Distinct bytes, so that a byte out of place shows.
Chunk piece(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
  return std::make_shared<const std::string>(std::move(bytes));
}

TEST(Outgoing, HandsEveryByteOnceInFullRecordsCopyingOnlyTheSeams) {
  constexpr auto record = tlsRecord;
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::size_t mostCopied;
    std::size_t most = std::string_view::npos;  // bytes handed over at a time
  };
  const Case cases[] = {
      {"a stream part: head, picture, end", {62, 171'234, 2}, 2 * record},
      {"a small answer", {180}, 0},
      {"exactly one record", {record}, 0},
      {"whole records and nothing else", {4 * record}, 0},
      {"one byte over a record", {record + 1}, 0},
      {"small pieces only", {10, 0, 20, 30}, 60},
      {"empty pieces around a picture", {0, 40'000, 0}, 0},
      {"two pictures back to back", {100'000, 100'000}, 2 * record},
      {"nothing at all", {}, 0},
      {"only empty pieces", {0, 0}, 0},
      {"a stream part four records at a time", {62, 171'234, 2}, 2 * record, 4 * record},
      {"a last piece longer than the most at a time", {9 * record + 5}, 0, 4 * record},
      {"less than a record at a time is a record", {3 * record}, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Chunk> pieces;
    std::string whole;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      pieces.push_back(piece(c.sizes[i], static_cast<char>('a' + i)));
      whole += *pieces.back();
    }
    auto handed = handOver(pieces, c.most);
    EXPECT_EQ(handed.bytes, whole);
    // Full records except the last: as few records as the message's size allows.
    for (std::size_t i = 0; i + 1 < handed.spans.size(); ++i) EXPECT_EQ(handed.spans[i] % record, 0u) << "span " << i;
    EXPECT_LE(handed.copied, c.mostCopied);
  }
}

}  // namespace
}  // namespace vistrelo
