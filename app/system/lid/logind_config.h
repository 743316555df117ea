#pragma once
// Closed-lid access as logind sees it: whether its configuration ignores the lid switch, and
// the drop-in of ours that makes it do so.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vistrelo {

/// The last HandleLidSwitch value in the [Login] section of one configuration file's text.
[[nodiscard]] std::optional<std::string> handleLidSwitchIn(std::string_view text);

/// Whether logind, reading its configuration under `root` as it does (logind.conf, then the
/// drop-ins of every logind.conf.d folder in file-name order, /etc's winning a shared name),
/// ends up with HandleLidSwitch=ignore.
[[nodiscard]] bool lidSwitchIgnored(const std::filesystem::path& root);

/// Our drop-in under `root`.
[[nodiscard]] std::filesystem::path dropInFile(const std::filesystem::path& root);

/// The drop-in's text: every lid switch setting ignored, on battery, on power and docked.
[[nodiscard]] std::string dropInText();

/// Writes the drop-in (on) or removes it (off), through the drop-in folder's descriptor so that
/// no link planted there is followed. The folder is made 0755 when missing, and refused when
/// root does not own it or another user may write to it. Why it could not, or none.
[[nodiscard]] std::optional<std::string> setLidSwitchIgnored(const std::filesystem::path& root, bool on);

}  // namespace vistrelo
