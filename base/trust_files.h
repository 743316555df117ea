#pragma once
// trusted.json and known.json: the devices allowed now, and every device ever trusted and not
// removed. Both files are one compact JSON object of token hash to device name.

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/data_folder.h"

namespace vistrelo {

/// Trusted or known devices: token hash to device name.
using Devices = std::map<std::string, std::string>;

/// The file's devices whose keys are 64 lowercase hex digits. A missing file, or one that is not
/// an object of strings, reads as empty. Never writes.
[[nodiscard]] Devices readDevices(const std::filesystem::path& file);

/// As readDevices; a file the key filter cleaned is rewritten cleaned.
[[nodiscard]] Devices loadDevices(const std::filesystem::path& file);

/// Under the folder lock: reads trusted.json, changes it, and writes known.json merged with the
/// result (trusted names win), then trusted.json, so known.json always holds every trusted
/// device. Reading again under the lock keeps what another program (the app, a device command)
/// changed since this one last looked. The trusted devices now, or none when either write
/// failed; both files are then as they were.
[[nodiscard]] std::optional<Devices> changeDevices(const DataFolder& folder,
                                                   const std::function<void(Devices& trusted)>& change);

/// The devices as compact JSON.
[[nodiscard]] std::string encodeDevices(const Devices& devices);

}  // namespace vistrelo
