#include "server/pairing/pair_route.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/hex.h"
#include "base/status.h"
#include "base/status_line.h"
#include "base/trust_files.h"
#include "server/pairing/clean_name.h"
#include "server/pairing/commitment.h"
#include "server/pairing/location.h"
#include "server/pairing/lock_file.h"
#include "server/pairing/pairing_window.h"

namespace vistrelo {

namespace {

using Json = nlohmann::json;

/// One request under /pair/ with what every step needs.
struct Step {
  Server& server;
  Pairing& pairing;
  const Conn& conn;
  const Json& body;
  double now;

  [[nodiscard]] const Json& member(const char* name) const {
    static const Json absent;
    auto found = body.find(name);
    return found == body.end() ? absent : *found;
  }
  [[nodiscard]] std::optional<std::string> text(const char* name) const {
    const Json& value = member(name);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  }
  [[nodiscard]] static Reply refuse(int code, const char* word) { return errorReply(code, word); }
  [[nodiscard]] static Reply retry(double seconds) {
    auto whole = static_cast<std::int64_t>(std::ceil(std::max(seconds, 0.0)));
    return jsonReply(429, {{"retry", whole}});
  }
  /// A failed commit or reveal: it counts against the source and ends the session.
  [[nodiscard]] Reply fail(const char* word) const {
    failPair(server, pairing, conn.ip);
    return refuse(403, word);
  }
};

Json objectBody(const std::string& body) {
  Json parsed = Json::parse(body, nullptr, false);
  return parsed.is_object() ? parsed : Json::object();
}

/// A uniform six-digit code: rejection sampling keeps the modulo from favouring low codes.
std::optional<std::string> drawPin() {
  constexpr std::uint32_t codes = 1000000;
  constexpr std::uint32_t limit = UINT32_MAX - UINT32_MAX % codes;
  for (;;) {
    auto bytes = randomBytes(4);
    if (!bytes) return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned char byte : *bytes) value = value << 8 | byte;
    if (value >= limit) continue;
    char pin[7];
    std::snprintf(pin, sizeof pin, "%06u", static_cast<unsigned>(value % codes));
    return std::string(pin);
  }
}

std::optional<PairSession> newSession(const Step& step, const std::string& tokenHash) {
  auto pin = drawPin();
  auto sid = randomBytes(8);
  if (!pin || !sid) return std::nullopt;
  return PairSession{.sid = hex(*sid),
                     .t = tokenHash,
                     .name = cleanName(step.member("n")),
                     .pin = *pin,
                     .until = step.now + sessionSeconds,
                     .ip = step.conn.ip};
}

std::optional<std::string> tokenHashOf(const Step& step) {
  auto tokenHash = step.text("t");
  if (!tokenHash || !isHex(*tokenHash, 64)) return std::nullopt;
  return tokenHash;
}

/// A session in the open window: a new one, or one that replaces the same phone's attempt
/// before its first digit was verified.
Reply start(const Step& step) {
  Pairing& pairing = step.pairing;
  auto tokenHash = tokenHashOf(step);
  if (!tokenHash) return step.refuse(400, "bad");
  const std::string& source = step.conn.ip;
  const PairSession& running = pairing.session;
  bool busy = pairing.inSession() && (running.i >= 1 || running.ip != source);
  double locked = lockLeft(pairing.fails, source, step.now);
  double windowLeft = pairing.openUntil - step.now;
  bool full = tableFull(pairing.fails, step.now) && !pairing.fails.contains(source);
  if (busy || locked > 0 || windowLeft < minWindowLeft || full) {
    return step.retry(std::max({locked, busy ? running.until - step.now : 0.0,
                                windowLeft < minWindowLeft ? windowLeft : 0.0,
                                full ? fullTablePenalty : 0.0}));
  }

  auto session = newSession(step, *tokenHash);
  if (!session) return step.retry(1);
  pairing.session = std::move(*session);
  pairing.state = PairState::committing;
  const PairSession& made = pairing.session;
  say(lines::pairFrom(step.conn.shownIP, parseLoc(step.member("loc"))));
  // First the hold, then the code: the app shows the code only once it has read the line.
  if (pairing.codeShown) pairing.codeShown(true);
  say(lines::pair(made.pin, made.name));
  step.server.after(std::chrono::milliseconds(120500), [&pairing, sid = made.sid] {
    if (pairing.inSession() && pairing.session.sid == sid) endPair(pairing);
  });
  return jsonReply(200, {{"sid", made.sid}});
}

/// Without a window, a phone opens it itself, unless pairing is manual or it must wait.
Reply openAndStart(const Step& step) {
  Pairing& pairing = step.pairing;
  if (step.server.config.manualPair) return step.refuse(403, "closed");
  if (!tokenHashOf(step)) return step.refuse(400, "bad");
  double wait = std::max(lockLeft(pairing.fails, step.conn.ip, step.now),
                         autoOpenWait(step.now, pairing.lastAutoOpen, pairing.noAutoUntil));
  if (wait > 0) return step.retry(wait);
  pairing.lastAutoOpen = step.now;
  setPairOpen(step.server, pairing, true);
  return start(step);
}

Reply noSessionToCancel(const Step&) { return {.code = 204}; }

Reply cancel(const Step& step) {
  auto sid = step.text("sid");
  if (sid && ctEq(*sid, step.pairing.session.sid)) endPair(step.pairing);
  return {.code = 204};
}

/// The checks every commit and reveal passes first, in this order: none when it may go on.
std::optional<Reply> badExchange(const Step& step) {
  if (double locked = lockLeft(step.pairing.fails, step.conn.ip, step.now); locked > 0) return step.retry(locked);
  auto sid = step.text("sid");
  const PairSession& session = step.pairing.session;
  if (!step.pairing.inSession() || !sid || !ctEq(*sid, session.sid)) return step.refuse(403, "session");
  const Json& index = step.member("i");
  if (!index.is_number_integer() || index != session.i) return step.fail("session");
  return std::nullopt;
}

/// A commit or reveal out of turn (a second commit, a reveal before the commit), or without a
/// session.
Reply outOfTurn(const Step& step) {
  if (auto bad = badExchange(step)) return *bad;
  return step.fail("session");
}

Reply commit(const Step& step) {
  if (auto bad = badExchange(step)) return *bad;
  PairSession& session = step.pairing.session;
  auto phoneC = step.text("c");
  if (!phoneC || !isHex(*phoneC, 64)) return step.fail("session");
  auto nonce = randomBytes(16);
  if (!nonce) return step.retry(1);
  session.phoneC = std::move(*phoneC);
  session.computerNonce = std::move(*nonce);
  step.pairing.state = PairState::revealing;
  int i = session.i;
  auto c = commitment("M", step.server.fingerprint, session.t, i, session.pin[i], session.computerNonce);
  return jsonReply(200, {{"c", c}});
}

/// The sixth digit verified: the phone is trusted from its next request on. Only this phone is
/// added to the files as they are now: a phone blocked or removed since the server started stays so.
Reply paired(const Step& step) {
  PairSession session = step.pairing.session;
  Server& server = step.server;
  auto trusted = changeDevices(server.config.folder, [&session](Devices& devices) { devices[session.t] = session.name; });
  // A phone told it is paired while its token was not stored would be refused after a restart.
  if (!trusted) {
    say(lines::pairNotSaved(session.name));
    endPair(step.pairing);
    return step.refuse(500, "save");
  }
  server.trusted = std::move(*trusted);
  step.pairing.fails.erase(session.ip);
  saveLock(server.config.folder, step.pairing.fails, step.now);
  say(lines::paired(session.name));
  endPair(step.pairing);
  setPairOpen(server, step.pairing, false);
  return jsonReply(200, {{"n", hex(session.computerNonce)}, {"done", true}});
}

Reply reveal(const Step& step) {
  if (auto bad = badExchange(step)) return *bad;
  PairSession& session = step.pairing.session;
  auto nonceHex = step.text("n");
  auto nonce = nonceHex && isHex(*nonceHex, 32) ? hexString(*nonceHex) : std::nullopt;
  if (!nonce) return step.fail("wrong");
  int i = session.i;
  std::string expected = commitment("P", step.server.fingerprint, session.t, i, session.pin[i], *nonce);
  if (!ctEq(expected, session.phoneC)) return step.fail("wrong");
  if (i == 5) return paired(step);
  session.i += 1;
  session.phoneC.clear();
  step.pairing.state = PairState::committing;
  return jsonReply(200, {{"n", hex(session.computerNonce)}});
}

using Handler = Reply (*)(const Step&);

/// What each request does in each state, in PairState's order: closed, open, committing,
/// revealing.
const std::map<std::string, std::array<Handler, 4>, std::less<>>& steps() {
  static const std::map<std::string, std::array<Handler, 4>, std::less<>> table{
      {"/pair/start", {openAndStart, start, start, start}},
      {"/pair/commit", {outOfTurn, outOfTurn, commit, outOfTurn}},
      {"/pair/reveal", {outOfTurn, outOfTurn, outOfTurn, reveal}},
      {"/pair/cancel", {noSessionToCancel, noSessionToCancel, cancel, cancel}},
  };
  return table;
}

}  // namespace

std::optional<Reply> pairRoute(Server& server, Pairing& pairing, const Conn& conn, const Req& req) {
  if (req.method != "POST") return std::nullopt;
  auto found = steps().find(req.path);
  if (found == steps().end()) return std::nullopt;
  Json body = objectBody(req.body);
  Step step{server, pairing, conn, body, pairing.now()};
  if (pairing.inSession() && step.now > pairing.session.until) endPair(pairing);
  return found->second[static_cast<std::size_t>(pairing.state)](step);
}

}  // namespace vistrelo
