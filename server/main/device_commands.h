#pragma once
// The paired phones from the command line, for a computer without the tray app: list them, and
// allow, block or remove one, under the same folder lock as the server and the app.

#include <string>
#include <string_view>

#include "base/data_folder.h"
#include "base/result.h"
#include "base/trust_files.h"
#include "server/main/command_line.h"

namespace vistrelo {

/// trusted.json and known.json together: every known phone, and which of them are allowed.
struct DeviceFiles {
  Devices trusted, known;
};

/// The token hash of the one device whose token hash begins with the text (in any letter case),
/// or why there is not exactly one.
[[nodiscard]] Result<std::string> findDevice(const DeviceFiles& files, std::string_view beginning);

/// The files after allowing, blocking or removing the device; known.json keeps every allowed one.
[[nodiscard]] DeviceFiles changedDevices(DeviceFiles files, Mode change, const std::string& hash);

/// One line per phone, by name: the first 12 digits of its token hash, allowed or blocked, its name.
[[nodiscard]] std::string deviceListing(const DeviceFiles& files);

/// Runs the devices, allow, block or remove command on the folder; the exit status.
[[nodiscard]] int runDeviceCommand(const DataFolder& folder, const CommandLine& line);

}  // namespace vistrelo
