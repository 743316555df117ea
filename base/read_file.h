#pragma once
// Reading a whole small file, such as a settings or identity file.

#include <filesystem>
#include <string>

#include "base/result.h"

namespace vistrelo {

/// The file's bytes, or why it cannot be opened or read to the end ("cannot read PATH").
[[nodiscard]] Result<std::string> readFile(const std::filesystem::path& file);

}  // namespace vistrelo
