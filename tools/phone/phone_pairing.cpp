#include "tools/phone/phone_pairing.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "tools/phone/phone_crypto.h"

namespace vistrelo::phone {

namespace {

using nlohmann::json;

/// The server's answer as a short reason.
std::string refusal(const std::optional<Reply>& reply) {
  if (!reply) return "the connection broke";
  json body = json::parse(reply->body, nullptr, false);
  if (reply->status == 429 && body.is_object() && body.contains("retry")) {
    return "the computer asks to wait " + body["retry"].dump() + " s";
  }
  if (body.is_object() && body.value("error", json()) == "closed") return "pairing is not open on the computer";
  if (body.is_object() && body.value("error", json()) == "wrong") return "the code was wrong";
  return "the computer refused (" + std::to_string(reply->status) + " " + reply->body + ")";
}

std::optional<json> answer(const std::optional<Reply>& reply) {
  if (!reply || reply->status != 200) return std::nullopt;
  json body = json::parse(reply->body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  return body;
}

/// The six exchanges on one connection; empty on success.
std::string proveCode(HttpsClient& client, const std::string& sid, const std::string& tokenHash,
                      const std::string& code) {
  const std::string& fingerprint = client.fingerprint();
  for (int i = 0; i < 6; ++i) {
    auto nonce = randomBytes(16);
    if (!nonce) return "no random numbers";
    json committing{{"sid", sid}, {"i", i}, {"c", commitTo('P', fingerprint, tokenHash, i, code[i], *nonce)}};
    auto committed = client.request("POST", "/pair/commit", committing.dump());
    auto computerCommitment = answer(committed);
    if (!computerCommitment || !(*computerCommitment)["c"].is_string()) return refusal(committed);

    json revealing{{"sid", sid}, {"i", i}, {"n", toHex(*nonce)}};
    auto revealed = client.request("POST", "/pair/reveal", revealing.dump());
    auto computerReveal = answer(revealed);
    if (!computerReveal || !(*computerReveal)["n"].is_string()) return refusal(revealed);
    auto computerNonce = fromHex((*computerReveal)["n"].get<std::string>());
    if (!computerNonce || computerNonce->size() != 16 ||
        !sameSecret(commitTo('M', fingerprint, tokenHash, i, code[i], *computerNonce),
                    (*computerCommitment)["c"].get<std::string>())) {
      return "the computer did not prove that it shows this code";
    }
    if (i == 5 && computerReveal->value("done", json()) != true) return "the computer did not finish pairing";
  }
  return {};
}

}  // namespace

bool isCode(std::string_view code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); });
}

Paired pair(const Endpoint& endpoint, const Introduction& introduction,
            const std::function<std::string()>& askCode) {
  auto secret = randomBytes(32);
  if (!secret) return {.error = "no random numbers"};
  std::string token = toHex(*secret);
  std::string hashed = tokenHash(token);

  std::string sid;
  std::string fingerprint;
  {
    HttpsClient client;
    if (auto error = client.connect(endpoint); !error.empty()) return {.error = error};
    fingerprint = client.fingerprint();
    json starting{{"t", hashed}, {"n", introduction.name}};
    if (introduction.location) starting["loc"] = {introduction.location->first, introduction.location->second};
    auto started = client.request("POST", "/pair/start", starting.dump());
    auto body = answer(started);
    if (!body || !(*body)["sid"].is_string()) return {.error = refusal(started)};
    sid = (*body)["sid"].get<std::string>();
  }

  std::string code = askCode();
  HttpsClient client;
  if (auto error = client.connect(endpoint); !error.empty()) return {.error = error};
  if (!sameSecret(client.fingerprint(), fingerprint)) return {.error = "the server's certificate changed during pairing"};
  if (!isCode(code)) {
    (void)client.request("POST", "/pair/cancel", json{{"sid", sid}}.dump());
    return {.error = "a code is six digits"};
  }
  if (auto error = proveCode(client, sid, hashed, code); !error.empty()) {
    (void)client.request("POST", "/pair/cancel", json{{"sid", sid}}.dump());
    return {.error = error};
  }
  return {.pin = Pin{fingerprint, token}};
}

}  // namespace vistrelo::phone
