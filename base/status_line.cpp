#include "base/status_line.h"

#include <charconv>
#include <cmath>
#include <system_error>
#include <vector>

namespace vistrelo {
namespace {

constexpr std::string_view addressPrefix = "https://";
constexpr std::string_view pairFromPrefix = "PAIR-FROM ";
constexpr std::string_view pairPrefix = "PAIR ";
constexpr std::string_view pairOpenLine = "PAIR-OPEN";
constexpr std::string_view pairClosedLine = "PAIR-CLOSED";
constexpr std::string_view curtainPrefix = "CURTAIN ";
constexpr std::string_view pairEndLine = "PAIR-END";
constexpr std::string_view screenNote = "NOTE: Screen Recording";
constexpr std::string_view inputNote = "NOTE: Accessibility";
constexpr std::string_view curtainNote = "NOTE: privacy curtain unavailable";
constexpr std::string_view errorPrefix = "Error:";

// Pieces between spaces, empty ones skipped; once maxPieces - 1 are cut, the rest after the
// separating space is the last piece, inner and leading spaces and all.
std::vector<std::string_view> pieces(std::string_view line, std::size_t maxPieces) {
  std::vector<std::string_view> found;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size() && found.size() + 1 < maxPieces; ++i) {
    if (line[i] != ' ') continue;
    if (i > start) found.push_back(line.substr(start, i - start));
    start = i + 1;
  }
  if (start < line.size()) found.push_back(line.substr(start));
  return found;
}

// A whole decimal text, as the locale-independent conversion reads it; "-" and "inf" are not.
std::optional<double> decimal(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

StatusLine pairFromLine(std::string_view line) {
  auto parts = pieces(line, std::string_view::npos);
  if (parts.size() != 4) return {};
  StatusLine read{.kind = StatusLine::Kind::PairFrom, .ip = std::string(parts[1])};
  auto lat = decimal(parts[2]);
  auto lon = decimal(parts[3]);
  if (lat && lon) read.location = Coordinate{*lat, *lon};
  return read;
}

StatusLine pairLine(std::string_view line) {
  auto parts = pieces(line, 3);
  if (parts.size() != 3) return {};
  return {.kind = StatusLine::Kind::Pair, .pin = std::string(parts[1]), .name = std::string(parts[2])};
}

std::string fixed3(double value) {
  char digits[64];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 3);
  return error == std::errc{} ? std::string(digits, end) : std::string("-");
}

std::string joined(std::string_view first, std::string_view second) {
  std::string line{first};
  line += second;
  return line;
}

}  // namespace

StatusLine parseStatusLine(std::string_view line) {
  using Kind = StatusLine::Kind;
  if (line.starts_with(addressPrefix)) {
    return {.kind = Kind::Address, .address = std::string(line.substr(addressPrefix.size()))};
  }
  if (line.starts_with(pairFromPrefix)) return pairFromLine(line);
  if (line.starts_with(pairPrefix)) return pairLine(line);
  if (line == pairOpenLine) return {.kind = Kind::PairOpen};
  if (line == pairClosedLine) return {.kind = Kind::PairClosed};
  if (line.starts_with(curtainPrefix)) return {.kind = Kind::Curtain, .curtainOn = line.back() == '1'};
  if (line == pairEndLine) return {.kind = Kind::PairEnd};
  if (line.starts_with(screenNote)) return {.kind = Kind::ScreenMissing};
  if (line.starts_with(inputNote)) return {.kind = Kind::InputMissing};
  if (line == curtainNote) return {.kind = Kind::CurtainMissing};
  if (line.starts_with(errorPrefix)) return {.kind = Kind::Error, .text = std::string(line)};
  return {};
}

bool keptOutOfLog(std::string_view line) { return line.starts_with(pairPrefix) || line.starts_with(pairFromPrefix); }

namespace lines {

std::string noIdentity() { return joined(errorPrefix, " no TLS identity"); }
std::string identityCause(std::string_view cause) { return joined("TLS identity: ", cause); }
std::string screenMissing() { return joined(screenNote, " missing"); }
std::string inputMissing() { return joined(inputNote, " missing"); }

std::string inputSummary(bool accessibility, bool posting) {
  auto yesNo = [](bool yes) { return yes ? "yes" : "no"; };
  return std::string("Input: AX ") + yesNo(accessibility) + ", post " + yesNo(posting);
}

std::string portUnusable(std::uint16_t port) {
  return joined(errorPrefix, " port " + std::to_string(port) + " not usable");
}

std::string address(std::string_view ip, std::uint16_t port) {
  return joined(addressPrefix, joined(ip, ":" + std::to_string(port)));
}

std::string listenerError(std::string_view description) {
  return joined(errorPrefix, joined(" listener ", description));
}

std::string mouseWatchUnavailable() {
  return "NOTE: mouse watching unavailable, the pointer stays hidden when the computer is used directly";
}

std::string cause(std::string_view why) { return joined("Cause: ", why); }
std::string withCause(const Problem& problem) {
  return problem.cause.empty() ? problem.what : problem.what + "\n" + cause(problem.cause);
}
std::string certificate(std::string_view fingerprint) { return joined("Certificate fingerprint: ", fingerprint); }
std::string dataFolder(std::string_view path) { return joined("Data folder: ", path); }
std::string dataFolderUnusable(std::string_view path) {
  return joined(errorPrefix, joined(" data folder ", joined(path, " not usable")));
}
std::string keepAwakeUnavailable(std::string_view why) { return joined("NOTE: keep-awake unavailable, ", why); }

std::string noMdnsDaemon() {
  return "NOTE: no mDNS daemon (avahi-daemon) is running, so phones cannot find this computer by "
         "themselves; it is advertised as soon as one starts";
}

std::string pairOpen() { return std::string(pairOpenLine); }
std::string pairClosed() { return std::string(pairClosedLine); }

std::string pairFrom(std::string_view ip, const std::optional<Coordinate>& location) {
  auto where = location ? fixed3(location->lat) + " " + fixed3(location->lon) : std::string("- -");
  return joined(pairFromPrefix, joined(ip, " " + where));
}

std::string pair(std::string_view pin, std::string_view name) {
  return joined(pairPrefix, joined(pin, joined(" ", name)));
}

std::string paired(std::string_view name) { return joined("Paired: ", name); }

std::string devicesReloaded(std::size_t allowed) {
  return "Devices reloaded: " + std::to_string(allowed) + " allowed";
}
std::string pairNotSaved(std::string_view name) {
  return joined("Not paired: ", joined(name, ", the trusted devices could not be written"));
}

std::string pairEnd() { return std::string(pairEndLine); }
std::string curtain(bool on) { return joined(curtainPrefix, on ? "1" : "0"); }
std::string curtainMissing() { return std::string(curtainNote); }
std::string curtainRefused() { return "Curtain refused: the phone asked for the privacy curtain, which this desktop cannot draw"; }
std::string captureRunning() { return "Capture running"; }
std::string captureError(std::string_view text) { return joined("Capture error: ", text); }
std::string captureStopped(std::string_view text) { return joined("Capture stopped: ", text); }
std::string captureStuck() { return "Capture stuck - restarting"; }
std::string virtualDisplayOn() { return "Virtual display on"; }
std::string virtualDisplayOff() { return "Virtual display off"; }
std::string virtualDisplayFailed() { return "Virtual display failed"; }
std::string dataFolderMoved(std::string_view from, std::string_view to) {
  return "Data folder moved from " + std::string(from) + " to " + std::string(to);
}
std::string dataFolderNotMoved(std::string_view from, std::string_view to, std::string_view reason,
                               std::string_view used) {
  return "Data folder not moved from " + std::string(from) + " to " + std::string(to) + " (" + std::string(reason) +
         "): using " + std::string(used);
}
std::string selftestOk() { return "selftest ok"; }

std::string selftestFail(int line, std::string_view label) {
  return joined("selftest FAIL (line " + std::to_string(line) + ") ", label);
}

}  // namespace lines
}  // namespace vistrelo
