#include "server/backend/gnome/persons_clipboard.h"

#include <algorithm>

namespace vistrelo {

std::vector<std::string> typesOf(const ClipboardContent& content) {
  std::vector<std::string> types;
  for (const auto& [type, bytes] : content) types.push_back(type);
  return types;
}

const std::string* bytesOf(const ClipboardContent& content, const std::string& type) {
  auto found = std::ranges::find(content, type, &ClipboardContent::value_type::first);
  return found == content.end() ? nullptr : &found->second;
}

// Our own offers, the paste's and the person's given back, change nothing: what we keep is
// still what the person had.
void PersonsClipboard::ownerChanged(bool ours, std::vector<std::string> types) {
  if (ours) return;
  offered_ = std::move(types);
  kept_.clear();
}

std::vector<std::string> PersonsClipboard::unread() const { return offered_; }

void PersonsClipboard::read(ClipboardContent content) {
  offered_.clear();
  kept_ = std::move(content);
}

}  // namespace vistrelo
