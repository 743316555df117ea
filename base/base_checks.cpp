#include "base/base_checks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/crypto.h"
#include "base/hex.h"

namespace vistrelo {
namespace {

// SHA-256 from FIPS 180-2 and HMAC-SHA-256 from RFC 4231 (test case 2), with empty inputs.
bool hashesTokens() {
  return tHash("abc") == "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" &&
         tHash("") == "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" &&
         hex(hmacSha256("Jefe", "what do ya want for nothing?")) ==
             "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" &&
         hex(hmacSha256("", "")) == "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad";
}

// Plain equality of bytes, NUL bytes and all.
bool comparesInConstantTime() {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"ab", "ab", true},
      {"ab", "ac", false},
      {"ab", "abc", false},
      {"ab", "ba", false},
      {"", "a", false},
      {"", "", true},
      {std::string_view("a\0b", 3), std::string_view("a\0c", 3), false},
  };
  return std::ranges::all_of(cases, [](const auto& c) { return ctEq(std::get<0>(c), std::get<1>(c)) == std::get<2>(c); }) &&
         !ctEq(std::string(64, 'a'), std::string(63, 'a') + 'b');
}

bool writesHex() {
  return hex(std::string_view("\x00\x0f\xff", 3)) == "000fff" && hex(std::array<unsigned char, 2>{0xab, 0x10}) == "ab10" &&
         hex(std::string_view()).empty();
}

// Either case is read; anything that is not pairs of hexadecimal digits is refused.
bool readsHex() {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"0aFF", std::string("\x0a\xff")}, {"", std::string()}, {"abc", std::nullopt}, {"zz", std::nullopt},
      {"0g", std::nullopt},             {"g0", std::nullopt}, {" 0a", std::nullopt}, {"0x0a", std::nullopt},
      {"-1", std::nullopt},
  };
  const std::string bytes("\x00\x7f\x80\xfe", 4);
  return std::ranges::all_of(cases, [](const auto& c) { return hexString(c.first) == c.second; }) &&
         hexString(hex(bytes)) == bytes;
}

// Exactly count digits, and lowercase ones only.
bool recognisesHex() {
  const std::tuple<std::string, std::size_t, bool> cases[] = {
      {std::string(64, 'a'), 64, true},  {"0123456789abcdef", 16, true},     {"", 0, true},
      {std::string(64, 'A'), 64, false}, {std::string(63, 'a'), 64, false}, {std::string(65, 'a'), 64, false},
      {"0g", 2, false},
  };
  return std::ranges::all_of(cases, [](const auto& c) { return isHex(std::get<0>(c), std::get<1>(c)) == std::get<2>(c); });
}

}  // namespace

std::vector<Check> baseChecks() {
  return {
      {"token hash", hashesTokens},
      {"constant-time compare", comparesInConstantTime},
      {"hex writing", writesHex},
      {"hex reading", readsHex},
      {"hex digits", recognisesHex},
  };
}

}  // namespace vistrelo
