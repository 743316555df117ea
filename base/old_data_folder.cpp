#include "base/old_data_folder.h"

#include <system_error>

#include "base/status_line.h"

namespace vistrelo {
namespace {

// The copy beside the target, renamed into place only once it is whole.
std::error_code copyInto(const std::filesystem::path& old, const std::filesystem::path& target) {
  auto partial = target;
  partial += ".moving";
  std::error_code error;
  std::filesystem::remove_all(partial, error);
  std::filesystem::copy(old, partial, std::filesystem::copy_options::recursive, error);
  if (!error) std::filesystem::permissions(partial, std::filesystem::perms::owner_all, error);
  if (!error) std::filesystem::rename(partial, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove_all(partial, ignored);
  }
  return error;
}

// "Library/Application Support" goes too when nothing else is in it: removing a folder that
// holds anything fails and leaves it.
void removeEmptyParents(const std::filesystem::path& old) {
  std::error_code ignored;
  if (std::filesystem::remove(old.parent_path(), ignored)) (void)std::filesystem::remove(old.parent_path().parent_path(), ignored);
}

}  // namespace

FolderMove moveOldDataFolder(const std::filesystem::path& old, const DataFolder& target) {
  std::error_code error;
  if (!std::filesystem::is_directory(old, error)) return {target, std::nullopt};
  const auto to = target.dir;
  if (std::filesystem::exists(to, error) && !std::filesystem::is_empty(to, error)) {
    return {target, lines::dataFolderNotMoved(old.string(), to.string(), "it already exists", to.string())};
  }
  std::filesystem::create_directories(to.parent_path(), error);
  if (!error) std::filesystem::rename(old, to, error);
  if (error == std::errc::cross_device_link) {
    error = copyInto(old, to);
    if (!error) std::filesystem::remove_all(old, error);  // a file left here is only a copy
    error.clear();
  }
  if (error) return {DataFolder{old}, lines::dataFolderNotMoved(old.string(), to.string(), error.message(), old.string())};
  removeEmptyParents(old);
  return {target, lines::dataFolderMoved(old.string(), to.string())};
}

}  // namespace vistrelo
