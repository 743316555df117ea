#include "server/main/command_line.h"

#include <cctype>
#include <map>

#include "server/network/guards.h"

namespace vistrelo {
namespace {

// "-5" is a port that falls back to 8080, as every other bad port does; "-x" and "--x" are options.
bool isOption(const std::string& arg) {
  return arg.starts_with("--") || (arg.size() > 1 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1])));
}

// The modes a first argument names, and how many arguments each takes after it.
const std::map<std::string, std::pair<Mode, std::size_t>>& named() {
  static const std::map<std::string, std::pair<Mode, std::size_t>> modes{
      {"--selftest", {Mode::selftest, 0}}, {"--help", {Mode::help, 0}},   {"-h", {Mode::help, 0}},
      {"--version", {Mode::version, 0}},   {"devices", {Mode::devices, 0}}, {"allow", {Mode::allow, 1}},
      {"block", {Mode::block, 1}},         {"remove", {Mode::remove, 1}},
  };
  return modes;
}

CommandLine misuse(std::string problem) { return {.mode = Mode::misuse, .problem = std::move(problem)}; }

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const std::string& first = args[0];
  auto found = named().find(first);
  if (found == named().end()) {
    if (isOption(first)) return misuse("unknown option " + first);
    if (args.size() > 1) return misuse("unexpected argument " + args[1]);
    return {.port = portNumber(first).value_or(8080)};
  }
  auto [mode, count] = found->second;
  if (args.size() < 1 + count) return misuse(first + " needs the device: its token hash, or enough of its beginning");
  if (args.size() > 1 + count) return misuse("unexpected argument " + args[1 + count]);
  return {.mode = mode, .device = count > 0 ? args[1] : ""};
}

}  // namespace vistrelo
