// docs/protocol.md read as a phone developer reads it: every example request sent to the built
// server must be answered as the page writes it, the worked example's values must be what the
// server's own code computes, and the interface version the page states must be the one the
// server prints. So the page cannot drift from the server.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/crypto.h"
#include "base/data_folder.h"
#include "base/hex.h"
#include "server/pairing/commitment.h"
#include "tests/system/harness.h"

namespace vistrelo::test {
namespace {

using nlohmann::json;

std::string documentText() {
  std::ifstream in(std::filesystem::path(VISTRELO_SOURCE_DIR) / "docs/protocol.md");
  return {std::istreambuf_iterator<char>(in), {}};
}

/// One fenced block: its lines up to the first empty one, and the rest as the body.
struct Message {
  std::vector<std::string> head;
  std::string body;
};

Message messageOf(const std::string& block) {
  Message message;
  std::size_t at = 0;
  while (at < block.size()) {
    auto end = block.find('\n', at);
    auto line = block.substr(at, end - at);
    at = end == std::string::npos ? block.size() : end + 1;
    if (line.empty()) break;
    message.head.push_back(line);
  }
  message.body = block.substr(std::min(at, block.size()));
  while (message.body.ends_with('\n')) message.body.pop_back();
  return message;
}

/// An example request and the answer the page gives it, in the page's order.
struct Exchange {
  Message request, response;
};

std::vector<Exchange> exchanges(const std::string& text) {
  static const std::regex fenced("```http\n([^`]*)```");
  std::vector<Message> blocks;
  for (std::sregex_iterator it(text.begin(), text.end(), fenced), end; it != end; ++it) blocks.push_back(messageOf((*it)[1]));
  std::vector<Exchange> pairs;
  for (std::size_t i = 0; i + 1 < blocks.size(); i += 2) pairs.push_back({blocks[i], blocks[i + 1]});
  EXPECT_EQ(blocks.size() % 2, 0u) << "every example request is followed by its answer";
  return pairs;
}

std::optional<std::string> headerOf(const Message& message, const std::string& name) {
  for (const auto& line : message.head) {
    if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
  }
  return std::nullopt;
}

/// The first value of a "| name | `value` |" row of the page's tables.
std::string tableValue(const std::string& text, const std::string& name) {
  std::smatch found;
  std::regex row("\\| " + name + " \\| `([^`]*)` \\|");
  return std::regex_search(text, found, row) ? found[1].str() : "";
}

bool isLowerHex(const std::string& text) {
  return !text.empty() && text.size() % 2 == 0 && isHex(text, text.size());
}

/// Values the server draws itself (session ids, commitments, nonces), which the page writes as
/// one example each: the page's value stands for the one the server really drew.
using Drawn = std::map<std::string, std::string>;

/// Whether the answer has the page's shape: the same members of the same types, the same words
/// and flags; hex values as long as the page's; names and addresses free.
bool sameShape(const json& page, const json& real, const std::string& key, Drawn& drawn) {
  if (page.type() != real.type()) return false;
  if (page.is_object()) {
    if (page.size() != real.size()) return false;
    for (const auto& [name, value] : page.items()) {
      if (!real.contains(name) || !sameShape(value, real[name], name, drawn)) return false;
    }
    return true;
  }
  if (page.is_array()) {
    if (page.empty()) return real.empty();
    return std::all_of(real.begin(), real.end(), [&](const json& item) { return sameShape(page[0], item, key, drawn); });
  }
  if (page.is_string()) {
    auto written = page.get<std::string>();
    auto answered = real.get<std::string>();
    if (key == "error") return written == answered;
    if (!isLowerHex(written)) return true;
    drawn[written] = answered;
    return isLowerHex(answered) && answered.size() == written.size();
  }
  return key == "retry" || page == real;
}

std::string replaced(std::string text, const Drawn& drawn) {
  for (const auto& [written, real] : drawn) {
    for (auto at = text.find(written); at != std::string::npos; at = text.find(written, at + real.size())) {
      text.replace(at, written.size(), real);
    }
  }
  return text;
}

std::string wireText(const Message& request) {
  std::string text;
  for (const auto& line : request.head) text += line + "\r\n";
  return text + "\r\n" + request.body;
}

std::vector<std::string> headLines(const std::string& head) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= head.size();) {
    auto end = std::min(head.find("\r\n", at), head.size());
    lines.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

std::size_t countOf(const Message& message, const std::string& name) {
  return std::count_if(message.head.begin(), message.head.end(),
                       [&](const std::string& line) { return line.starts_with(name + ": "); });
}

TEST(ProtocolDocument, EveryExampleCarriesItsOwnLength) {
  auto all = exchanges(documentText());
  ASSERT_GE(all.size(), 10u);
  for (const auto& [request, response] : all) {
    SCOPED_TRACE(request.head.front() + " " + request.body);
    for (const auto* message : {&request, &response}) {
      // The one example with two lengths shows that they are refused.
      if (countOf(*message, "Content-Length") > 1) continue;
      EXPECT_EQ(headerOf(*message, "Content-Length").value_or("0"), std::to_string(message->body.size()));
    }
  }
}

TEST(ProtocolDocument, TheServerAnswersEveryExampleAsWritten) {
  std::string text = documentText();
  std::smatch bearer;
  ASSERT_TRUE(std::regex_search(text, bearer, std::regex("Authorization: Bearer (\\S+)")));
  TempFolder home;
  // The page's token belongs to a phone that has paired.
  auto folder = DataFolder::forHome(home.path());
  ASSERT_TRUE(makeDataDir(folder));
  ASSERT_TRUE(writeSecure(json{{tHash(bearer[1].str()), "Anna's phone"}}.dump(), folder.trustFile()));
  std::uint16_t port = freePort();
  ServerProcess server(home.path(), {.args = {std::to_string(port)}});
  ASSERT_TRUE(server.waitUntilListening(port));

  Drawn drawn;
  for (const auto& [request, written] : exchanges(text)) {
    SCOPED_TRACE(request.head.front() + " " + request.body);
    TlsClient client(port);
    ASSERT_TRUE(client.send(replaced(wireText(request), drawn)));
    auto answer = client.read();
    ASSERT_TRUE(answer);

    auto real = headLines(answer->head);
    if (real.size() != written.head.size()) {
      ADD_FAILURE() << "the head differs:\n" << answer->head;
      continue;
    }
    bool jsonBody = written.body.starts_with('{');
    for (std::size_t i = 0; i < real.size(); ++i) {
      if (jsonBody && written.head[i].starts_with("Content-Length: ")) continue;
      EXPECT_EQ(real[i], written.head[i]);
    }
    if (jsonBody) {
      EXPECT_TRUE(sameShape(json::parse(written.body), json::parse(answer->body, nullptr, false), "", drawn))
          << answer->body;
    } else {
      EXPECT_EQ(answer->body, written.body);
    }
  }
}

TEST(ProtocolDocument, TheServerSpeaksTheVersionThePageDescribes) {
  std::string text = documentText();
  std::smatch stated;
  ASSERT_TRUE(std::regex_search(text, stated, std::regex("This page describes \\*\\*version (\\d+)\\*\\*")));
  std::string named = "(phone interface " + stated[1].str() + ")";
  EXPECT_NE(text.find("describes version " + stated[1].str() + ","), std::string::npos) << "section 11 agrees";
  EXPECT_NE(text.find("`" + named + "`"), std::string::npos) << "the version line's example agrees";
  TempFolder home;
  ServerProcess version(home.path(), {.args = {"--version"}});
  auto line = version.waitForLine([](const std::string& l) { return l.starts_with("vistrelo-server "); });
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->ends_with(" " + named)) << *line;
  EXPECT_EQ(version.wait(), 0);
}

TEST(ProtocolDocument, TheWorkedExampleIsWhatTheServersCodeComputes) {
  std::string text = documentText();
  std::string fingerprint = tableValue(text, "fingerprint");
  std::string token = tableValue(text, "bearer token");
  std::string tokenHash = tableValue(text, "token hash `t`");
  std::string code = tableValue(text, "code");
  ASSERT_TRUE(isHex(fingerprint, 64));
  EXPECT_EQ(tHash(token), tokenHash);
  ASSERT_EQ(code.size(), 6u);

  std::string message = "P|" + fingerprint + "|" + tokenHash + "|0|" + code[0];
  EXPECT_EQ(message.size(), 135u);
  EXPECT_NE(text.find("```\n" + message + "\n```"), std::string::npos) << "the message block of digit 0";

  static const std::regex row("\\| (\\d) \\| (\\d) \\| `([0-9a-f]{32})` \\| `([0-9a-f]{64})` \\| `([0-9a-f]{32})` \\| `([0-9a-f]{64})` \\|");
  int rows = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), row), end; it != end; ++it, ++rows) {
    const auto& m = *it;
    int i = std::stoi(m[1]);
    char digit = m[2].str()[0];
    SCOPED_TRACE("digit " + std::to_string(i));
    EXPECT_EQ(i, rows);
    EXPECT_EQ(digit, code[static_cast<std::size_t>(i)]);
    EXPECT_EQ(commitment("P", fingerprint, tokenHash, i, digit, *hexString(m[3].str())), m[4].str());
    EXPECT_EQ(commitment("M", fingerprint, tokenHash, i, digit, *hexString(m[5].str())), m[6].str());
  }
  EXPECT_EQ(rows, 6);
}

}  // namespace
}  // namespace vistrelo::test
