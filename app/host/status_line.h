#pragma once
// What one status line of the server means to the app. Stands in for base/status_line.h,
// with the same names, until that header is in the tree.

#include <optional>
#include <string>
#include <string_view>

namespace vistrelo {

struct Coordinate {
  double lat = 0, lon = 0;
  bool operator==(const Coordinate&) const = default;
};

/// One status line as the app reads it; the rules and their order are the reader's rule table:
/// "https://" prefix, "PAIR-FROM ", "PAIR ", "PAIR-OPEN" (whole), "PAIR-CLOSED" (whole),
/// "CURTAIN ", "PAIR-END" (whole), "NOTE: Screen Recording", "NOTE: Accessibility", "Error:".
struct StatusLine {
  enum class Kind { Address, PairFrom, Pair, PairOpen, PairClosed, Curtain, PairEnd,
                    ScreenMissing, InputMissing, Error, Other };
  Kind kind = Kind::Other;
  std::string address;                 // Address: the line without "https://"
  std::string ip;                      // PairFrom: piece 2
  std::optional<Coordinate> location;  // PairFrom: (lat, lon) when both parse as numbers
  std::string pin, name;               // Pair: piece 2, and the rest of the line
  bool curtainOn = false;              // Curtain: the last character is '1'
  std::string text;                    // Error: the whole line
};

/// A PAIR-FROM line without exactly 4 pieces, or a PAIR line without 3, is Kind::Other.
[[nodiscard]] StatusLine parseStatusLine(std::string_view line);

/// Whether the app keeps the line out of its log: the PAIR and PAIR-FROM lines carry the
/// pairing code and where the phone is.
[[nodiscard]] bool keptOutOfLog(std::string_view line);

}  // namespace vistrelo
