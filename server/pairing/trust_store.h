#pragma once
// trusted.json and known.json: the devices allowed now, and every device ever trusted and not
// removed. Both files are one compact JSON object of token hash to device name.

#include <filesystem>
#include <string>

#include "server/core/data_folder.h"
#include "server/core/guards.h"

namespace vistrelo {

/// The file's devices whose keys are 64 lowercase hex digits. A missing file, or one that is not
/// an object of strings, reads as empty; a file the key filter cleaned is rewritten cleaned.
[[nodiscard]] Devices loadDevices(const std::filesystem::path& file);

/// Writes trusted.json, then known.json merged with it (trusted names win), under the folder lock.
void saveDevices(const DataFolder& folder, const Devices& trusted);

/// The devices as compact JSON.
[[nodiscard]] std::string encodeDevices(const Devices& devices);

}  // namespace vistrelo
