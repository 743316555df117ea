#pragma once
// Where Vistrelo keeps its files, by the XDG base directory rules, for the server and the app
// alike: data in $XDG_DATA_HOME/vistrelo, the app's log in $XDG_STATE_HOME/vistrelo, its cache
// in $XDG_CACHE_HOME/vistrelo.

#include <filesystem>

#include "base/config.h"
#include "base/data_folder.h"

namespace vistrelo {

struct UserFolders {
  std::filesystem::path home;
  DataFolder data;               // $XDG_DATA_HOME/vistrelo, default ~/.local/share/vistrelo
  std::filesystem::path logFile; // $XDG_STATE_HOME/vistrelo/vistrelo.log, default ~/.local/state/...
  std::filesystem::path cache;   // $XDG_CACHE_HOME/vistrelo, default ~/.cache/vistrelo
  std::filesystem::path runtime; // $XDG_RUNTIME_DIR, the session's private folder; empty when unset
  /// Where the first versions kept the data: ~/Library/Application Support/Vistrelo.
  [[nodiscard]] std::filesystem::path oldData() const { return home / "Library/Application Support/Vistrelo"; }
};

/// The folders for this environment. HOME comes from the environment, else the user database;
/// an XDG variable counts only when it holds an absolute path, as the rules say.
[[nodiscard]] UserFolders userFolders(const Environment& environment);

}  // namespace vistrelo
