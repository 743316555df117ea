#pragma once
// Reading a whole small file, such as a settings or identity file.

#include <filesystem>
#include <optional>
#include <string>

namespace vistrelo {

/// The file's bytes, or none when it cannot be opened or read to the end.
[[nodiscard]] std::optional<std::string> readFile(const std::filesystem::path& file);

}  // namespace vistrelo
