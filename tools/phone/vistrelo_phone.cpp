// vistrelo-phone: pairs with a Vistrelo server and talks to it as a phone does.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/phone/https_client.h"
#include "tools/phone/phone_config.h"
#include "tools/phone/phone_crypto.h"
#include "tools/phone/phone_pairing.h"

namespace {

using namespace vistrelo::phone;

constexpr const char* usage =
    "Usage: vistrelo-phone pair HOST:PORT [--code CODE] [--name NAME] [--loc LAT,LON]\n"
    "       vistrelo-phone hello HOST:PORT\n"
    "       vistrelo-phone input HOST:PORT JSON\n"
    "       vistrelo-phone snapshot HOST:PORT FILE\n"
    "\n"
    "pair asks for the six-digit code the computer shows (or takes --code) and remembers the\n"
    "server's certificate and a token in XDG_CONFIG_HOME/vistrelo-phone (or ~/.config/...).\n"
    "The other commands refuse a server whose certificate is not the one paired with.\n";

int failed(const std::string& message) {
  std::cerr << "vistrelo-phone: " << message << "\n";
  return 1;
}

/// The command line: the command, its positional arguments and its --options.
struct Command {
  std::string name;
  std::vector<std::string> args;
  std::optional<std::string> code, deviceName, location;
};

std::optional<Command> parseCommand(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Command command{.name = argv[1]};
  for (int at = 2; at < argc; ++at) {
    std::string arg = argv[at];
    std::optional<std::string>* option = arg == "--code"   ? &command.code
                                         : arg == "--name" ? &command.deviceName
                                         : arg == "--loc"  ? &command.location
                                                           : nullptr;
    if (option == nullptr) {
      command.args.push_back(arg);
    } else if (at + 1 < argc) {
      *option = argv[++at];
    } else {
      return std::nullopt;
    }
  }
  return command;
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

std::string readCode() {
  std::cerr << "Code shown on the computer: " << std::flush;
  std::string code;
  std::getline(std::cin, code);
  return code;
}

int pairCommand(const Command& command, const Endpoint& endpoint, const std::filesystem::path& folder) {
  Introduction introduction{.name = command.deviceName.value_or("vistrelo-phone")};
  if (command.location) {
    introduction.location = parseLocation(*command.location);
    if (!introduction.location) return failed("--loc takes LAT,LON");
  }
  Paired paired = pair(endpoint, introduction, [&] { return command.code ? *command.code : readCode(); });
  if (!paired.pin) return failed(paired.error);
  Servers servers = loadServers(folder);
  servers[endpoint.text()] = *paired.pin;
  if (!saveServers(folder, servers)) return failed("paired, but could not save to " + folder.string());
  std::cout << "Paired with " << endpoint.text() << " (certificate " << paired.pin->fingerprint << ")\n";
  return 0;
}

/// Connects and checks the certificate against the pin, when there is one.
std::optional<std::string> connectPinned(HttpsClient& client, const Endpoint& endpoint, const std::optional<Pin>& pin) {
  if (auto error = client.connect(endpoint); !error.empty()) return error;
  if (pin && !sameSecret(client.fingerprint(), pin->fingerprint)) {
    return "refusing " + endpoint.text() + ": its certificate " + client.fingerprint() +
           " is not the one paired with (" + pin->fingerprint + ")";
  }
  return std::nullopt;
}

int snapshot(HttpsClient& client, const Pin& pin, const std::string& file) {
  auto head = client.requestHead("GET", "/stream", pin.token);
  if (!head) return failed("the connection broke");
  if (head->status == 404) return failed("snapshot: the server does not stream yet (not available yet)");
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
  if (command.args.empty()) return failed("which server? HOST:PORT");
  auto endpoint = parseEndpoint(command.args[0]);
  if (!endpoint) return failed("a server is HOST:PORT");
  std::filesystem::path folder = configFolder();
  if (folder.empty()) return failed("set HOME or XDG_CONFIG_HOME");
  if (command.name == "pair") return pairCommand(command, *endpoint, folder);

  Servers servers = loadServers(folder);
  auto found = servers.find(endpoint->text());
  std::optional<Pin> pin;
  if (found != servers.end()) pin = found->second;
  if (command.name != "hello" && !pin) return failed("not paired with " + endpoint->text() + "; pair first");

  HttpsClient client;
  if (auto error = connectPinned(client, *endpoint, pin)) return failed(*error);
  std::string token = pin ? pin->token : "";
  if (command.name == "hello") {
    auto reply = client.request("GET", "/hello", {}, token);
    if (!reply || reply->status != 200) return failed("no greeting");
    std::cout << reply->body << "\n";
    return 0;
  }
  if (command.name == "input" && command.args.size() == 2) {
    auto reply = client.request("POST", "/input", command.args[1], token);
    if (!reply || reply->status != 204) return failed("input refused (" + (reply ? reply->body : "no answer") + ")");
    return 0;
  }
  if (command.name == "snapshot" && command.args.size() == 2) return snapshot(client, *pin, command.args[1]);
  std::cerr << usage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  auto command = parseCommand(argc, argv);
  if (!command || command->name == "--help") {
    std::cerr << usage;
    return command ? 0 : 2;
  }
  return run(*command);
}
