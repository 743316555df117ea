#include "server/network/http_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "server/network/network_checks.h"

namespace vistrelo {

void PrintTo(const Req& req, std::ostream* out) {
  *out << "{" << req.method << " " << req.path << " used " << req.used << " body of "
       << req.body.size();
  for (const auto& [name, value] : req.headers) {
    *out << " " << name << "=\"" << value.substr(0, 80) << "\"";
  }
  *out << "}";
}

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

namespace {

using Kind = Parse::Kind;

// Grows the buffer in random chunks as reads deliver it, parsing after each one as the
// connection does, and returns the first result that is not need. A refusal must stay one.
Parse feedInChunks(const std::string& input, unsigned seed) {
  std::mt19937 random{seed};
  std::uniform_int_distribution<std::size_t> chunk{1, std::max<std::size_t>(1, input.size() / 6)};
  std::string buffer;
  std::size_t offset = 0;
  std::optional<Parse> first;
  do {
    const std::size_t size = std::min(chunk(random), input.size() - offset);
    buffer.append(input, offset, size);
    offset += size;
    Parse result = parseHTTP(buffer);
    if (first && first->kind == Kind::bad) {
      EXPECT_EQ(result.kind, Kind::bad) << "a refusal turned into another result";
    } else if (result.kind != Kind::need) {
      first = std::move(result);
      if (first->kind == Kind::ok) break;
    }
  } while (offset < input.size());
  return first ? *first : Parse{Kind::need, {}};
}

class ParseHTTP : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseHTTP, GivesTheExpectedResult) {
  const ParseCase& c = GetParam();
  const Parse result = parseHTTP(c.input);
  ASSERT_EQ(result.kind, c.kind);
  if (c.kind == Kind::ok) {
    EXPECT_EQ(result.req, c.req);
  }
}

TEST_P(ParseHTTP, GivesTheSameResultWhenFedInChunks) {
  const ParseCase& c = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    const Parse fed = feedInChunks(c.input, seed);
    EXPECT_EQ(fed.kind, c.kind) << "seed " << seed;
    EXPECT_EQ(fed.req, parseHTTP(c.input).req) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, ParseHTTP, testing::ValuesIn(parseCases()),
                         [](const testing::TestParamInfo<ParseCase>& param) {
                           std::string name = param.param.name;
                           std::ranges::replace_if(
                               name, [](unsigned char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

TEST(ParseHTTP, HeaderLooksUpByLowerCaseName) {
  const Parse parsed = parseHTTP("GET /x HTTP/1.1\r\nX-Token: abc\r\n\r\n");
  ASSERT_EQ(parsed.kind, Kind::ok);
  EXPECT_EQ(parsed.req.header("x-token"), "abc");
  EXPECT_EQ(parsed.req.header("X-Token"), std::nullopt);
  EXPECT_EQ(parsed.req.header("host"), std::nullopt);
}

}  // namespace
}  // namespace vistrelo
