#pragma once
// The status lines: the server's one channel to the app, a line of text on standard output per
// event. The server writes each line with its function below and the app reads it back with
// parseStatusLine, so every line's text exists here alone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vistrelo {

/// Where a phone says it is, in decimal degrees.
struct Coordinate {
  double lat = 0, lon = 0;
  bool operator==(const Coordinate&) const = default;
};

/// One status line as the app reads it; the rules and their order are the reader's rule table:
/// "https://" prefix, "PAIR-FROM ", "PAIR ", "PAIR-OPEN" (whole), "PAIR-CLOSED" (whole),
/// "CURTAIN ", "PAIR-END" (whole), "NOTE: Screen Recording", "NOTE: Accessibility",
/// "NOTE: privacy curtain unavailable" (whole), "Error:".
struct StatusLine {
  enum class Kind { Address, PairFrom, Pair, PairOpen, PairClosed, Curtain, PairEnd,
                    ScreenMissing, InputMissing, CurtainMissing, Error, Other };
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

/// The text of each line the server writes, without its line feed.
namespace lines {

[[nodiscard]] std::string noIdentity();
/// Logged just before noIdentity: which step of making or loading the identity failed.
[[nodiscard]] std::string identityCause(std::string_view cause);
[[nodiscard]] std::string screenMissing();
[[nodiscard]] std::string inputMissing();
/// The summary of the input permission, written whether or not it is missing.
[[nodiscard]] std::string inputSummary(bool accessibility, bool posting);
[[nodiscard]] std::string portUnusable(std::uint16_t port);
[[nodiscard]] std::string address(std::string_view ip, std::uint16_t port);
[[nodiscard]] std::string listenerError(std::string_view description);
[[nodiscard]] std::string mouseWatchUnavailable();
/// Written right after a note or an error whose own text leaves its cause unsaid.
[[nodiscard]] std::string cause(std::string_view why);
/// The problem's own line, and its Cause line after it when the cause is known: the one way a
/// problem becomes status lines. Written with one say, so nothing comes between the two.
[[nodiscard]] std::string withCause(const Problem& problem);
/// At start-up, for a person to compare with what the phone shows.
[[nodiscard]] std::string certificate(std::string_view fingerprint);
[[nodiscard]] std::string dataFolder(std::string_view path);
/// The data folder cannot be made or used; a Cause line follows.
[[nodiscard]] std::string dataFolderUnusable(std::string_view path);
[[nodiscard]] std::string keepAwakeUnavailable(std::string_view why);
/// The server is not advertised until an mDNS daemon appears, and then is at once.
[[nodiscard]] std::string noMdnsDaemon();
[[nodiscard]] std::string pairOpen();
[[nodiscard]] std::string pairClosed();
/// The location as "%.3f %.3f" whatever the locale, or "- -" without one.
[[nodiscard]] std::string pairFrom(std::string_view ip, const std::optional<Coordinate>& location);
[[nodiscard]] std::string pair(std::string_view pin, std::string_view name);
[[nodiscard]] std::string paired(std::string_view name);
/// A pairing whose proof succeeded but whose device could not be stored.
[[nodiscard]] std::string pairNotSaved(std::string_view name);
/// trusted.json was read again on a device command's signal: "Devices reloaded: N allowed".
[[nodiscard]] std::string devicesReloaded(std::size_t allowed);
[[nodiscard]] std::string pairEnd();
[[nodiscard]] std::string curtain(bool on);
/// At start-up, where the capture cannot leave the curtain out; a Cause line follows.
[[nodiscard]] std::string curtainMissing();
/// A phone asked for the curtain where there is none.
[[nodiscard]] std::string curtainRefused();
[[nodiscard]] std::string captureRunning();
[[nodiscard]] std::string captureError(std::string_view text);
[[nodiscard]] std::string captureStopped(std::string_view text);
[[nodiscard]] std::string captureStuck();
[[nodiscard]] std::string virtualDisplayOn();
[[nodiscard]] std::string virtualDisplayOff();
[[nodiscard]] std::string virtualDisplayFailed();
/// The data folder of the first versions was moved to the XDG one.
[[nodiscard]] std::string dataFolderMoved(std::string_view from, std::string_view to);
/// It was not, for that reason; the folder in use is `used`.
[[nodiscard]] std::string dataFolderNotMoved(std::string_view from, std::string_view to, std::string_view reason,
                                             std::string_view used);
[[nodiscard]] std::string selftestOk();
[[nodiscard]] std::string selftestFail(int line, std::string_view label);

}  // namespace lines
}  // namespace vistrelo
