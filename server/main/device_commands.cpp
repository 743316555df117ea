#include "server/main/device_commands.h"

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <vector>

#include "server/main/server_lock.h"

namespace vistrelo {
namespace {

constexpr std::size_t shownDigits = 12;

std::string shortHash(const std::string& hash) { return hash.substr(0, shownDigits); }

// trusted.json may name a phone known.json lacks, if another writer left them so.
Devices everyDevice(const DeviceFiles& files) {
  Devices all = files.known;
  for (const auto& [hash, name] : files.trusted) all.insert_or_assign(hash, name);
  return all;
}

DeviceFiles readDeviceFiles(const DataFolder& folder) {
  return {.trusted = loadDevices(folder.trustFile()), .known = loadDevices(folder.knownFile())};
}

int failed(const std::string& message) {
  std::cerr << "vistrelo-server: " << message << "\n";
  return 1;
}

std::string pastTense(Mode change) {
  switch (change) {
    case Mode::allow: return "Allowed";
    case Mode::block: return "Blocked";
    default: return "Removed";
  }
}

// Allows, blocks or removes the phone under the folder lock; the exit status.
int changeDevice(const DataFolder& folder, const CommandLine& line) {
  const FolderLock lock(folder.dir);
  auto files = readDeviceFiles(folder);
  auto found = findDevice(files, line.device);
  if (!found) return failed(text(found.error()));
  auto changed = changedDevices(files, line.mode, *found);
  // trusted.json first: a reader between the two writes never sees an allowed phone it does not know.
  if (!writeSecure(encodeDevices(changed.trusted), folder.trustFile())) return failed("cannot write " + folder.trustFile().string());
  if (!writeSecure(encodeDevices(changed.known), folder.knownFile())) return failed("cannot write " + folder.knownFile().string());
  std::cout << pastTense(line.mode) << " " << everyDevice(files)[*found] << " (" << shortHash(*found) << ").\n";
  return 0;
}

// The servers running on the folder read trusted.json again at once: a phone blocked or removed
// loses its connections, its stream included, and one allowed is let in.
void tellServers(const DataFolder& folder) {
  const auto servers = runningServers(folder);
  std::string told;
  for (const pid_t server : servers) {
    if (::kill(server, reloadSignal()) == 0) told += (told.empty() ? "" : ", ") + std::to_string(server);
  }
  if (told.empty()) {
    std::cout << "No vistrelo-server runs with this data folder; the next one to start uses the change.\n";
  } else {
    std::cout << "The running vistrelo-server (" << (told.find(',') == std::string::npos ? "process " : "processes ") << told
              << ") applies it now.\n";
  }
}

}  // namespace

Result<std::string> findDevice(const DeviceFiles& files, std::string_view beginning) {
  std::string wanted{beginning};
  std::ranges::transform(wanted, wanted.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<std::string> matches;
  for (const auto& [hash, name] : everyDevice(files)) {
    if (!wanted.empty() && hash.starts_with(wanted)) matches.push_back(hash);
  }
  if (matches.size() == 1) return matches.front();
  if (matches.empty()) return failure("no paired phone's token hash begins with \"" + wanted + "\" (see vistrelo-server devices)");
  std::string all;
  for (const auto& hash : matches) all += (all.empty() ? "" : ", ") + shortHash(hash);
  return failure("\"" + wanted + "\" begins the token hash of several phones (" + all + "); give more of it");
}

DeviceFiles changedDevices(DeviceFiles files, Mode change, const std::string& hash) {
  auto name = everyDevice(files)[hash];
  if (change == Mode::allow) files.trusted.insert_or_assign(hash, name);
  if (change == Mode::block || change == Mode::remove) files.trusted.erase(hash);
  if (change == Mode::remove) {
    files.known.erase(hash);
  } else {
    files.known.insert_or_assign(hash, name);
  }
  return files;
}

std::string deviceListing(const DeviceFiles& files) {
  std::vector<std::pair<std::string, std::string>> rows;  // name, hash
  for (const auto& [hash, name] : everyDevice(files)) rows.emplace_back(name, hash);
  std::ranges::sort(rows);
  std::string listing;
  for (const auto& [name, hash] : rows) {
    listing += shortHash(hash) + (files.trusted.contains(hash) ? "  allowed  " : "  blocked  ") + name + "\n";
  }
  return listing;
}

int runDeviceCommand(const DataFolder& folder, const CommandLine& line) {
  if (line.mode == Mode::devices) {
    // Without a folder there is no phone to list, and nothing to lock.
    const FolderLock lock(folder.dir);
    auto listing = deviceListing(readDeviceFiles(folder));
    std::cout << (listing.empty() ? "No phone is paired.\n" : listing);
    return 0;
  }
  const int status = changeDevice(folder, line);
  // Told once the folder lock is let go, which the server takes to read the files again.
  if (status == 0) tellServers(folder);
  return status;
}

}  // namespace vistrelo
