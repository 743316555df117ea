#include "server/pairing/pair_route.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
  const std::shared_ptr<Conn>& conn;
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
  [[nodiscard]] bool refuse(int code, const char* word) const {
    return json(server, conn, code, {{"error", word}});
  }
  [[nodiscard]] bool retry(double seconds) const {
    auto whole = static_cast<std::int64_t>(std::ceil(std::max(seconds, 0.0)));
    return json(server, conn, 429, {{"retry", whole}});
  }
  /// A failed commit or reveal: it counts against the source and ends the session.
  [[nodiscard]] bool fail(const char* word) const {
    failPair(server, pairing, conn->ip);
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
                     .ip = step.conn->ip};
}

bool start(const Step& step) {
  Pairing& pairing = step.pairing;
  const std::string& source = step.conn->ip;
  if (!pairing.pairOpen && step.server.config.manualPair) return step.refuse(403, "closed");
  auto tokenHash = step.text("t");
  if (!tokenHash || !isHex(*tokenHash, 64)) return step.refuse(400, "bad");

  if (!pairing.pairOpen) {
    double wait = std::max(lockLeft(pairing.fails, source, step.now),
                           autoOpenWait(step.now, pairing.lastAutoOpen, pairing.noAutoUntil));
    if (wait > 0) return step.retry(wait);
    pairing.lastAutoOpen = step.now;
    setPairOpen(step.server, pairing, true);
  }

  const auto& running = pairing.pair;
  bool busy = running && (running->i >= 1 || running->ip != source);
  double locked = lockLeft(pairing.fails, source, step.now);
  double windowLeft = pairing.openUntil - step.now;
  bool full = tableFull(pairing.fails, step.now) && !pairing.fails.contains(source);
  if (busy || locked > 0 || windowLeft < minWindowLeft || full) {
    return step.retry(std::max({locked, busy ? running->until - step.now : 0.0,
                                windowLeft < minWindowLeft ? windowLeft : 0.0,
                                full ? fullTablePenalty : 0.0}));
  }

  auto session = newSession(step, *tokenHash);
  if (!session) return step.retry(1);
  pairing.pair = std::move(session);
  const PairSession& made = *pairing.pair;
  say(lines::pairFrom(step.conn->shownIP, parseLoc(step.member("loc"))));
  say(lines::pair(made.pin, made.name));
  step.server.after(std::chrono::milliseconds(120500), [&pairing, sid = made.sid] {
    if (pairing.pair && pairing.pair->sid == sid) endPair(pairing);
  });
  return json(step.server, step.conn, 200, {{"sid", made.sid}});
}

bool cancel(const Step& step) {
  auto sid = step.text("sid");
  if (sid && step.pairing.pair && ctEq(*sid, step.pairing.pair->sid)) endPair(step.pairing);
  respond(step.server, step.conn, 204);
  return true;
}

/// The checks commit and reveal share: the session to go on with, or none once answered.
PairSession* checkedSession(const Step& step) {
  double locked = lockLeft(step.pairing.fails, step.conn->ip, step.now);
  if (locked > 0) {
    (void)step.retry(locked);
    return nullptr;
  }
  auto sid = step.text("sid");
  auto& session = step.pairing.pair;
  if (!session || !sid || !ctEq(*sid, session->sid)) {
    (void)step.refuse(403, "session");
    return nullptr;
  }
  const Json& index = step.member("i");
  if (!index.is_number_integer() || index != session->i) {
    (void)step.fail("session");
    return nullptr;
  }
  return &*session;
}

bool commit(const Step& step) {
  PairSession* session = checkedSession(step);
  if (!session) return true;
  if (session->phoneC) return step.fail("session");
  auto phoneC = step.text("c");
  if (!phoneC || !isHex(*phoneC, 64)) return step.fail("session");
  auto nonce = randomBytes(16);
  if (!nonce) return step.retry(1);
  session->phoneC = std::move(phoneC);
  session->macNonce = std::move(*nonce);
  int i = session->i;
  return json(step.server, step.conn, 200,
              {{"c", commitment("M", step.server.fingerprint, session->t, i, session->pin[i],
                                session->macNonce)}});
}

/// The sixth digit verified: the phone is trusted from its next request on.
bool paired(const Step& step) {
  PairSession session = std::move(*step.pairing.pair);
  Server& server = step.server;
  auto trusted = server.trusted;
  trusted[session.t] = session.name;
  // A phone told it is paired while its token was not stored would be refused after a restart.
  if (!saveDevices(server.config.folder, trusted)) {
    say(lines::pairNotSaved(session.name));
    endPair(step.pairing);
    return step.refuse(500, "save");
  }
  server.trusted = std::move(trusted);
  step.pairing.fails.erase(session.ip);
  saveLock(server.config.folder, step.pairing.fails, step.now);
  say(lines::paired(session.name));
  endPair(step.pairing);
  setPairOpen(server, step.pairing, false);
  return json(server, step.conn, 200, {{"n", hex(session.macNonce)}, {"done", true}});
}

bool reveal(const Step& step) {
  PairSession* session = checkedSession(step);
  if (!session) return true;
  if (!session->phoneC) return step.fail("session");
  auto nonceHex = step.text("n");
  auto nonce = nonceHex && isHex(*nonceHex, 32) ? hexString(*nonceHex) : std::nullopt;
  if (!nonce) return step.fail("wrong");
  int i = session->i;
  std::string expected =
      commitment("P", step.server.fingerprint, session->t, i, session->pin[i], *nonce);
  if (!ctEq(expected, *session->phoneC)) return step.fail("wrong");
  if (i == 5) return paired(step);
  session->i += 1;
  session->phoneC.reset();
  return json(step.server, step.conn, 200, {{"n", hex(session->macNonce)}});
}

}  // namespace

bool pairRoute(Server& server, Pairing& pairing, const std::shared_ptr<Conn>& conn, const Req& req) {
  if (req.method != "POST" || !req.path.starts_with("/pair/")) return false;
  Json body = objectBody(req.body);
  Step step{server, pairing, conn, body, pairing.now()};
  if (pairing.pair && step.now > pairing.pair->until) endPair(pairing);
  if (req.path == "/pair/start") return start(step);
  if (req.path == "/pair/cancel") return cancel(step);
  if (req.path == "/pair/commit") return commit(step);
  if (req.path == "/pair/reveal") return reveal(step);
  return false;
}

}  // namespace vistrelo
