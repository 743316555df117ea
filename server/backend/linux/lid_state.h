#pragma once
// Whether the laptop's lid is closed, as ACPI tells it under /proc.

#include <filesystem>
#include <string_view>

namespace vistrelo {

/// Whether an ACPI lid state text ("state:      closed") says closed.
[[nodiscard]] bool lidStateClosed(std::string_view text);

/// The folder of the lids' states: ACPI's under /proc, or the one VISTRELO_LID_FOLDER names, as
/// a test gives the server a lid of its own.
[[nodiscard]] std::filesystem::path lidFolder();

/// Whether any lid under the folder is closed; false when none can be read.
[[nodiscard]] bool lidClosed(const std::filesystem::path& folder = lidFolder());

}  // namespace vistrelo
