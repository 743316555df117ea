#pragma once
// Whether the laptop's lid is closed, as ACPI tells it under /proc.

#include <filesystem>
#include <string_view>

namespace vistrelo {

/// Whether an ACPI lid state text ("state:      closed") says closed.
[[nodiscard]] bool lidStateClosed(std::string_view text);

/// Whether any lid under the ACPI folder is closed; false when none can be read.
[[nodiscard]] bool lidClosed(const std::filesystem::path& folder = "/proc/acpi/button/lid");

}  // namespace vistrelo
