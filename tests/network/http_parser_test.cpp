#include "server/network/http_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace vistrelo {

void PrintTo(const Req& req, std::ostream* out) {
  *out << "{" << req.method << " " << req.path << " used " << req.used << " body of "
       << req.body.size();
  for (const auto& [name, value] : req.headers) {
    *out << " " << name << "=\"" << value.substr(0, 80) << "\"";
  }
  *out << "}";
}

namespace {

using Kind = Parse::Kind;

const std::string postInput = "POST /input HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello";  // 48 bytes

std::string getWith(std::string_view headerLines) {
  return "GET /x HTTP/1.1\r\n" + std::string{headerLines} + "\r\n";
}

std::string paddedHeadPrefix(std::size_t bodyLength) {
  return "POST /input HTTP/1.1\r\nContent-Length: " + std::to_string(bodyLength) + "\r\nX-Pad: ";
}

// The X-Pad value that makes a head of exactly headLength bytes, without the blank line.
std::string padding(std::size_t headLength, std::size_t bodyLength) {
  return std::string(headLength - paddedHeadPrefix(bodyLength).size(), 'p');
}

std::string headOfLength(std::size_t headLength, std::size_t bodyLength) {
  return paddedHeadPrefix(bodyLength) + padding(headLength, bodyLength);
}

struct Case {
  const char* name;
  std::string input;
  Kind kind;
  Req req{};  // compared whole when kind is ok
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
  const std::size_t largestBody = maxReq - 100 - 4;
  return {
      {"get with query, host and bearer",
       "GET /hello?x=1 HTTP/1.1\r\nHost: 10.0.0.2:8080\r\nAuthorization:   Bearer tok1\t\r\n\r\n",
       Kind::ok,
       {.method = "GET",
        .path = "/hello",
        .headers = {{"host", "10.0.0.2:8080"}, {"authorization", "Bearer tok1"}},
        .used = 79}},
      {"post with body", postInput, Kind::ok,
       {.method = "POST",
        .path = "/input",
        .headers = {{"content-length", "5"}},
        .body = "hello",
        .used = 48}},
      {"body two bytes short", postInput.substr(0, 46), Kind::need},
      {"ends inside the request line", "GET /hel", Kind::need},
      {"empty input", "", Kind::need},
      {"one space between the request line's words", "GET /x HTTP/1.1\r\n\r\n", Kind::ok,
       {.method = "GET", .path = "/x", .used = 19}},
      {"space before the method", " GET /x HTTP/1.1\r\n\r\n", Kind::bad},
      {"two spaces before the target", "GET  /x HTTP/1.1\r\n\r\n", Kind::bad},
      {"two spaces before the version", "GET /x  HTTP/1.1\r\n\r\n", Kind::bad},
      {"space after the version", "GET /x HTTP/1.1 \r\n\r\n", Kind::bad},
      {"runs of spaces everywhere", "  GET  /x   HTTP/1.1 \r\n\r\n", Kind::bad},
      {"tab between the words", "GET\t/x\tHTTP/1.1\r\n\r\n", Kind::bad},
      {"tab after the version", "GET /x HTTP/1.1\t\r\n\r\n", Kind::bad},
      {"space where the target should be", "GET  HTTP/1.1\r\n\r\n", Kind::bad},
      {"method alone", "GET\r\n\r\n", Kind::bad},
      {"method kept as sent", "get /hello HTTP/1.1\r\n\r\n", Kind::ok,
       {.method = "get", .path = "/hello", .used = 23}},
      {"target that is only a query", "GET ?a=b HTTP/1.1\r\n\r\n", Kind::ok,
       {.method = "GET", .path = "", .used = 21}},
      {"HTTP/1.0", "GET /x HTTP/1.0\r\n\r\n", Kind::ok,
       {.method = "GET", .path = "/x", .version = Req::Version::http10, .used = 19}},
      {"no version", "GET /x\r\n\r\n", Kind::bad},
      {"version 1.2", "GET /x HTTP/1.2\r\n\r\n", Kind::bad},
      {"version 2.0", "GET /x HTTP/2.0\r\n\r\n", Kind::bad},
      {"version in lower case", "GET /x http/1.1\r\n\r\n", Kind::bad},
      {"a word after the version", "GET /x HTTP/1.1 x\r\n\r\n", Kind::bad},
      {"blank line only", "\r\n\r\n", Kind::bad},
      {"bare LF in the request line", "GET / HTTP/1.1\nHost: a\r\n\r\n", Kind::bad},
      {"bare CR in a header value", getWith("X:\rb\r\n"), Kind::bad},
      {"bare LF in a header value", getWith("X: a\nb\r\n"), Kind::bad},
      {"NUL in a header value", getWith(std::string{"X: a\0b\r\n", 8}), Kind::bad},
      {"NUL in a line without a colon", getWith(std::string{"a\0b\r\n", 5}), Kind::bad},
      {"NUL in the target", std::string{"GET /a\0b HTTP/1.1\r\n\r\n", 21}, Kind::bad},
      {"space before the colon", getWith("Origin : x\r\n"), Kind::bad},
      {"NUL in a header name", getWith(std::string{"Ori\0gin: x\r\n", 12}), Kind::bad},
      {"byte of 128 or more in a name", getWith("\xc3\x9cnit: x\r\n"), Kind::bad},
      {"empty header name", getWith(": x\r\n"), Kind::bad},
      {"continuation line with a colon", getWith("X-A: 1\r\n folded: 2\r\n"), Kind::bad},
      {"obsolete folded line", getWith("X-A: 1\r\n 2\r\n"), Kind::bad},
      {"obsolete folded line after a tab", getWith("X-A: 1\r\n\t2\r\n"), Kind::bad},
      {"white space before the first header", getWith(" X-A: 1\r\n"), Kind::bad},
      {"line without a colon is skipped", getWith("junk\r\nX-A: 1\r\n"), Kind::ok,
       {.method = "GET", .path = "/x", .headers = {{"x-a", "1"}}, .used = 33}},
      {"names lower-cased, later value wins", getWith("X-A: 1\r\nx-A: 2\r\nE:\r\n"), Kind::ok,
       {.method = "GET", .path = "/x", .headers = {{"x-a", "2"}, {"e", ""}}, .used = 39}},
      {"value trimmed of Unicode space separators",
       getWith("X-A: \t\xc2\xa0v \xe2\x80\x83 a\xe3\x80\x80 \r\nX-B: caf\xc3\xa9\r\n"), Kind::ok,
       {.method = "GET",
        .path = "/x",
        .headers = {{"x-a", "v \xe2\x80\x83 a"}, {"x-b", "caf\xc3\xa9"}},
        .used = 52}},
      {"invalid UTF-8 byte", getWith("X-A: \xff\r\n"), Kind::bad},
      {"overlong UTF-8", getWith("X-A: \xc0\xaf\r\n"), Kind::bad},
      {"UTF-8 surrogate", getWith("X-A: \xed\xa0\x80\r\n"), Kind::bad},
      {"truncated UTF-8 at the end of the head", "GET /x\xe2\x82\r\n\r\n", Kind::bad},
      {"invalid UTF-8 in the body is not judged",
       "POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\n\xff", Kind::ok,
       {.method = "POST", .path = "/", .headers = {{"content-length", "1"}}, .body = "\xff",
        .used = 39}},
      {"duplicate content length", getWith("Content-Length: 1\r\ncontent-length: 1\r\n") + "ab",
       Kind::bad},
      {"content length too large", getWith("Content-Length: 17000\r\n"), Kind::bad},
      {"content length not a number", getWith("Content-Length: x\r\n"), Kind::bad},
      {"content length beyond 64 bits", getWith("Content-Length: 9223372036854775807\r\n"),
       Kind::bad},
      {"content length of maxReq", getWith("Content-Length: 16384\r\n"), Kind::bad},
      {"content length trimmed, leading zeros", getWith("CONTENT-LENGTH:  002 \r\n") + "ab",
       Kind::ok,
       {.method = "GET", .path = "/x", .headers = {{"content-length", "002"}}, .body = "ab",
        .used = 44}},
      {"chunked body", getWith("Transfer-Encoding: chunked\r\n") + "5\r\nhello\r\n0\r\n\r\n",
       Kind::unsupported},
      {"any transfer coding", getWith("transfer-encoding: identity\r\n"), Kind::unsupported},
      {"transfer coding beside a length", getWith("Transfer-Encoding: chunked\r\nContent-Length: 5\r\n"),
       Kind::unsupported},
      {"transfer coding in a malformed head", getWith("Transfer-Encoding: chunked\r\nA : b\r\n"), Kind::bad},
      {"largest body", headOfLength(100, largestBody) + "\r\n\r\n" + std::string(largestBody, 'b'),
       Kind::ok,
       {.method = "POST",
        .path = "/input",
        .headers = {{"content-length", std::to_string(largestBody)},
                    {"x-pad", padding(100, largestBody)}},
        .body = std::string(largestBody, 'b'),
        .used = maxReq}},
      {"one byte over the largest body",
       headOfLength(100, largestBody + 1) + "\r\n\r\n" + std::string(largestBody + 1, 'b'),
       Kind::bad},
      {"head of 20000 bytes", headOfLength(20000, 0) + "\r\n\r\n", Kind::bad},
      {"maxReq bytes without a blank line", std::string(maxReq, 'a'), Kind::need},
      {"maxReq + 1 bytes without a blank line", std::string(maxReq + 1, 'a'), Kind::bad},
  };
}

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

class ParseHTTP : public testing::TestWithParam<Case> {};

TEST_P(ParseHTTP, GivesTheExpectedResult) {
  const Case& c = GetParam();
  const Parse result = parseHTTP(c.input);
  ASSERT_EQ(result.kind, c.kind);
  if (c.kind == Kind::ok) {
    EXPECT_EQ(result.req, c.req);
  }
}

TEST_P(ParseHTTP, GivesTheSameResultWhenFedInChunks) {
  const Case& c = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    const Parse fed = feedInChunks(c.input, seed);
    EXPECT_EQ(fed.kind, c.kind) << "seed " << seed;
    EXPECT_EQ(fed.req, parseHTTP(c.input).req) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Requests, ParseHTTP, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           std::ranges::replace_if(
                               name, [](unsigned char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

TEST(ParseHTTP, LeavesAPipelinedRequestForTheNextParse) {
  const std::string both = postInput + "GET /hello HTTP/1.1\r\n\r\n";
  const Parse first = parseHTTP(both);
  ASSERT_EQ(first.kind, Kind::ok);
  EXPECT_EQ(first.req.path, "/input");
  EXPECT_EQ(first.req.used, 48u);
  const Parse second = parseHTTP(std::string_view{both}.substr(first.req.used));
  ASSERT_EQ(second.kind, Kind::ok);
  EXPECT_EQ(second.req.path, "/hello");
}

TEST(ParseHTTP, HeaderLooksUpByLowerCaseName) {
  const Parse parsed = parseHTTP(getWith("X-Token: abc\r\n"));
  ASSERT_EQ(parsed.kind, Kind::ok);
  EXPECT_EQ(parsed.req.header("x-token"), "abc");
  EXPECT_EQ(parsed.req.header("X-Token"), std::nullopt);
  EXPECT_EQ(parsed.req.header("host"), std::nullopt);
}

TEST(ContentLength, AcceptsOnlyShortDecimalsUpToMaxReq) {
  EXPECT_EQ(contentLength(std::nullopt), 0u);
  EXPECT_EQ(contentLength("16384"), 16384u);
  EXPECT_EQ(contentLength("0"), 0u);
  EXPECT_EQ(contentLength("000000042"), 42u);
  for (const char* refused : {"16385", "-1", "+5", "5x", "", " 5", "0000000042", "99999999999"}) {
    EXPECT_EQ(contentLength(refused), std::nullopt) << refused;
  }
}

TEST(IsToken, AcceptsExactlyTheTokenCharacters) {
  for (const char* token : {"origin", "x-a_b.c", "Content-Length", "!#$%&'*+-.^_`|~09azAZ"}) {
    EXPECT_TRUE(isToken(token)) << token;
  }
  for (std::string_view other : {std::string_view{"origin "}, std::string_view{"origin\0", 7},
                                 std::string_view{"a b"}, std::string_view{""},
                                 std::string_view{"a:b"}, std::string_view{"a\tb"},
                                 std::string_view{"\xc3\xa9"}, std::string_view{"(x)"}}) {
    EXPECT_FALSE(isToken(other)) << other;
  }
}

}  // namespace
}  // namespace vistrelo
