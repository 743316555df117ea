#pragma once
// The move of a data folder that the first versions kept under ~/Library/Application Support,
// so a user who had paired phones keeps them.

#include <filesystem>
#include <optional>
#include <string>

#include "base/data_folder.h"

namespace vistrelo {

/// The folder to use from now on, and the status line that says what happened, if anything did.
struct FolderMove {
  DataFolder folder;
  std::optional<std::string> line;
};

/// Moves `old` to the target in one rename where both are on one file system, else copies it
/// next to the target (symbolic links as links) and renames the copy into place before deleting
/// the old one. A folder that cannot be moved, for any reason the line gives, stays where it
/// is, whole, and stays in use, and the target is as it was; so is a target that is a symbolic
/// link. A target that already holds files is used and the old folder is left alone. Nothing
/// to move: the target, no line.
[[nodiscard]] FolderMove moveOldDataFolder(const std::filesystem::path& old, const DataFolder& target);

}  // namespace vistrelo
