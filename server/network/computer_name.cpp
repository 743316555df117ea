#include "server/network/computer_name.h"

#include <limits.h>
#include <unistd.h>

#include "base/read_file.h"

namespace vistrelo {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trimmedFront(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  return s;
}

/// Undoes the quoting of systemd's environment files: backslash escapes outside quotes, single
/// quotes taken literally, double quotes where a backslash escapes only " \ ` $. Blanks outside
/// quotes at the end are dropped.
std::string unquote(std::string_view value) {
  constexpr std::string_view escapableInDoubleQuotes = "\"\\`$";
  std::string out;
  std::size_t kept = 0;  // length of out up to its last quoted or escaped character
  char quote = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const bool escapes = c == '\\' && i + 1 < value.size() && quote != '\'' &&
                         (quote == 0 || escapableInDoubleQuotes.find(value[i + 1]) != value.npos);
    if (quote != 0 ? c == quote : c == '\'' || c == '"') {
      quote = quote != 0 ? 0 : c;
    } else if (escapes) {
      out += value[++i];
    } else {
      out += c;
      if (quote == 0 && blank(c)) continue;
    }
    kept = out.size();
  }
  out.resize(kept);
  return out;
}

}  // namespace

std::optional<std::string> prettyHostname(std::string_view machineInfo) {
  std::optional<std::string> name;
  while (!machineInfo.empty()) {
    const auto end = machineInfo.find('\n');
    auto line = trimmedFront(machineInfo.substr(0, end));
    machineInfo.remove_prefix(end == std::string_view::npos ? machineInfo.size() : end + 1);
    const auto equals = line.find('=');
    if (line.starts_with('#') || line.starts_with(';') || equals == std::string_view::npos)
      continue;
    auto key = line.substr(0, equals);
    while (!key.empty() && blank(key.back())) key.remove_suffix(1);
    if (key == "PRETTY_HOSTNAME") name = unquote(trimmedFront(line.substr(equals + 1)));
  }
  if (name && name->empty()) return std::nullopt;
  return name;
}

std::string computerName(const std::filesystem::path& machineInfo) {
  if (auto text = readFile(machineInfo)) {
    if (auto pretty = prettyHostname(*text)) return *pretty;
  }
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace vistrelo
