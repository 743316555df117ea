#pragma once
// The network side's part of the self-test.

#include <vector>

#include "base/check.h"
#include "server/network/http_parser.h"

namespace vistrelo {

/// Parsing, guards, token matching and address keys.
[[nodiscard]] std::vector<Check> coreChecks();

/// A request the parser is checked on, and what it must make of it.
struct ParseCase {
  const char* name;
  std::string input;
  Parse::Kind kind;
  Req req{};  // compared whole when kind is ok
};

/// The parser's table of the self-test, which the unit tests also feed in pieces.
[[nodiscard]] std::vector<ParseCase> parseCases();

}  // namespace vistrelo
