// vistrelo-phone: pairs with a Vistrelo server and talks to it as a phone does.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/phone/https_client.h"
#include "tools/phone/phone_config.h"
#include "tools/phone/phone_crypto.h"
#include "tools/phone/phone_pairing.h"

namespace {

using namespace vistrelo::phone;

constexpr const char* synopsis =
    "Usage: vistrelo-phone pair HOST:PORT [--code CODE] [--name NAME] [--loc LAT,LON]\n"
    "  or:  vistrelo-phone hello HOST:PORT\n"
    "  or:  vistrelo-phone input HOST:PORT JSON\n"
    "  or:  vistrelo-phone snapshot HOST:PORT FILE\n"
    "  or:  vistrelo-phone list\n"
    "  or:  vistrelo-phone forget HOST:PORT\n"
    "  or:  vistrelo-phone --help | --version\n";

constexpr const char* details =
    "\n"
    "Pairs with a Vistrelo server and talks to it as a phone does.\n"
    "\n"
    "Commands:\n"
    "  pair      start pairing, ask for the six-digit code the computer shows, prove it digit by\n"
    "            digit, and remember the server's certificate and this phone's token\n"
    "  hello     print the server's greeting; exits 1 when the server does not know this phone\n"
    "  input     send one input command, e.g. '{\"t\":\"move\",\"x\":0.5,\"y\":0.5}'\n"
    "  snapshot  save the next picture of the screen stream as a JPEG file\n"
    "  list      print every server this phone is paired with, and its certificate fingerprint\n"
    "  forget    forget a server (its certificate and this phone's token)\n"
    "\n"
    "Options of pair:\n"
    "  --code CODE     the six-digit code, instead of asking for it\n"
    "  --name NAME     the name the computer shows for this phone (default vistrelo-phone)\n"
    "  --loc LAT,LON   where this phone is, in decimal degrees, for the computer's map\n"
    "\n"
    "HOST:PORT is an address the server printed (https://HOST:PORT); an IPv6 host in brackets.\n"
    "Paired servers are kept in $XDG_CONFIG_HOME/vistrelo-phone/servers.json (or\n"
    "~/.config/vistrelo-phone/). Every command but pair refuses a server whose certificate is\n"
    "not the one it paired with.\n";

int failed(const std::string& message) {
  std::cerr << "vistrelo-phone: " << message << "\n";
  return 1;
}

/// A command line that makes no sense: the usage, and status 2.
int misused(const std::string& message) {
  std::cerr << "vistrelo-phone: " << message << "\n" << synopsis << "Try vistrelo-phone --help for more.\n";
  return 2;
}

/// The command line: the command, its positional arguments and its --options.
struct Command {
  std::string name;
  std::vector<std::string> args;
  std::optional<std::string> code, deviceName, location;
};

/// The command, or why the line makes no sense.
std::variant<Command, std::string> parseCommand(int argc, char** argv) {
  if (argc < 2) return std::string("which command?");
  Command command{.name = argv[1]};
  for (int at = 2; at < argc; ++at) {
    std::string arg = argv[at];
    std::optional<std::string>* option = arg == "--code"   ? &command.code
                                         : arg == "--name" ? &command.deviceName
                                         : arg == "--loc"  ? &command.location
                                                           : nullptr;
    if (option == nullptr && arg.starts_with("--")) return "unknown option " + arg;
    if (option == nullptr) {
      command.args.push_back(arg);
    } else if (at + 1 < argc) {
      *option = argv[++at];
    } else {
      return arg + " needs a value";
    }
  }
  return command;
}

/// How many positional arguments each command takes, the server included.
std::optional<std::size_t> argumentsOf(const std::string& name) {
  static const std::map<std::string, std::size_t> counts{
      {"pair", 1}, {"hello", 1}, {"input", 2}, {"snapshot", 2}, {"list", 0}, {"forget", 1}};
  auto found = counts.find(name);
  if (found == counts.end()) return std::nullopt;
  return found->second;
}

std::optional<std::pair<double, double>> parseLocation(const std::string& text) {
  char* end = nullptr;
  double latitude = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != ',') return std::nullopt;
  const char* rest = end + 1;
  double longitude = std::strtod(rest, &end);
  if (end == rest || *end != '\0') return std::nullopt;
  return std::pair{latitude, longitude};
}

/// The code as the user types it, asked again until it is six digits: a typo never reaches the
/// computer, where it would count as a failed attempt. Empty at the end of the input.
std::string readCode() {
  for (;;) {
    std::cerr << "Code shown on the computer: " << std::flush;
    std::string code;
    if (!std::getline(std::cin, code)) return {};
    if (isCode(code)) return code;
    std::cerr << "A code is six digits.\n";
  }
}

std::string pairAgain(const Endpoint& endpoint) {
  return "vistrelo-phone forget " + endpoint.text() + " && vistrelo-phone pair " + endpoint.text();
}

int pairCommand(const Command& command, const Endpoint& endpoint, const std::filesystem::path& folder) {
  Introduction introduction{.name = command.deviceName.value_or("vistrelo-phone")};
  if (command.location) {
    introduction.location = parseLocation(*command.location);
    if (!introduction.location) return misused("--loc takes LAT,LON");
  }
  if (command.code && !isCode(*command.code)) return misused("a code is six digits");
  Paired paired = pair(endpoint, introduction, [&] { return command.code ? *command.code : readCode(); });
  if (!paired.pin) return failed(paired.error);
  Servers servers = loadServers(folder);
  servers[endpoint.text()] = *paired.pin;
  if (!saveServers(folder, servers)) return failed("paired, but could not save to " + folder.string());
  std::cout << "Paired with " << endpoint.text() << " (certificate " << paired.pin->fingerprint << ")\n";
  return 0;
}

int listCommand(const std::filesystem::path& folder) {
  for (const auto& [server, pin] : loadServers(folder)) std::cout << server << " certificate " << pin.fingerprint << "\n";
  return 0;
}

int forgetCommand(const Endpoint& endpoint, const std::filesystem::path& folder) {
  Servers servers = loadServers(folder);
  if (servers.erase(endpoint.text()) == 0) return failed("not paired with " + endpoint.text());
  if (!saveServers(folder, servers)) return failed("could not save to " + folder.string());
  std::cout << "Forgot " << endpoint.text()
            << ". The computer still lists this phone until its user removes it there.\n";
  return 0;
}

/// Connects and checks the certificate against the pin, when there is one.
std::optional<std::string> connectPinned(HttpsClient& client, const Endpoint& endpoint, const std::optional<Pin>& pin) {
  if (auto error = client.connect(endpoint); !error.empty()) return error;
  if (pin && !sameSecret(client.fingerprint(), pin->fingerprint)) {
    return "refusing " + endpoint.text() + ": its certificate " + client.fingerprint() +
           " is not the one paired with (" + pin->fingerprint +
           "). If the computer made a new identity on purpose, pair again: " + pairAgain(endpoint);
  }
  return std::nullopt;
}

int hello(HttpsClient& client, const Endpoint& endpoint, const std::optional<Pin>& pin) {
  auto reply = client.request("GET", "/hello", {}, pin ? pin->token : "");
  if (!reply || reply->status != 200) return failed("no greeting");
  std::cout << reply->body << "\n";
  auto greeting = nlohmann::json::parse(reply->body, nullptr, false);
  if (greeting.is_object() && greeting.value("ok", false)) return 0;
  if (!pin) return failed("not paired with " + endpoint.text() + "; pair first");
  return failed("the server does not know this phone any more (its user removed or disallowed it); pair again: " +
                pairAgain(endpoint));
}

int snapshot(HttpsClient& client, const Pin& pin, const std::string& file) {
  auto head = client.requestHead("GET", "/stream", pin.token);
  if (!head) return failed("the connection broke");
  if (head->status == 401) return failed("snapshot: the server does not know this phone any more; pair again");
  if (head->status != 200) return failed("snapshot: the server answered " + std::to_string(head->status));
  auto partHead = client.readUntil("\r\n\r\n");
  auto at = partHead ? partHead->find("Content-Length: ") : std::string::npos;
  if (at == std::string::npos) return failed("snapshot: no picture arrived");
  auto picture = client.readExactly(std::strtoul(partHead->c_str() + at + 16, nullptr, 10));
  if (!picture) return failed("snapshot: the picture was cut off");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out.write(picture->data(), static_cast<std::streamsize>(picture->size()))) {
    return failed("cannot write " + file);
  }
  return 0;
}

int run(const Command& command) {
  auto expected = argumentsOf(command.name);
  if (!expected) return misused("unknown command " + command.name);
  if (command.args.size() != *expected) return misused("wrong number of arguments for " + command.name);
  std::filesystem::path folder = configFolder();
  if (folder.empty()) return failed("set HOME or XDG_CONFIG_HOME");
  if (command.name == "list") return listCommand(folder);
  auto endpoint = parseEndpoint(command.args[0]);
  if (!endpoint) return misused("a server is HOST:PORT");
  if (command.name == "pair") return pairCommand(command, *endpoint, folder);
  if (command.name == "forget") return forgetCommand(*endpoint, folder);

  Servers servers = loadServers(folder);
  auto found = servers.find(endpoint->text());
  std::optional<Pin> pin;
  if (found != servers.end()) pin = found->second;
  if (command.name != "hello" && !pin) return failed("not paired with " + endpoint->text() + "; pair first");

  HttpsClient client;
  if (auto error = connectPinned(client, *endpoint, pin)) return failed(*error);
  if (command.name == "hello") return hello(client, *endpoint, pin);
  if (command.name == "input") {
    auto reply = client.request("POST", "/input", command.args[1], pin->token);
    if (!reply || reply->status != 204) return failed("input refused (" + (reply ? reply->body : "no answer") + ")");
    return 0;
  }
  return snapshot(client, *pin, command.args[1]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h" ||
                    std::string_view(argv[1]) == "help")) {
    std::cout << synopsis << details;
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::cout << "vistrelo-phone " VISTRELO_VERSION "\n";
    return 0;
  }
  auto command = parseCommand(argc, argv);
  if (auto* why = std::get_if<std::string>(&command)) return misused(*why);
  return run(std::get<Command>(command));
}
