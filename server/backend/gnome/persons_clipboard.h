#pragma once
// What the person at the computer has on the clipboard, kept while our pastes borrow it. Text
// the layout lacks is pasted through the clipboard, which takes the person's copy away: it is
// read before the first paste and offered again after each, so that what they copied is still
// there, and the pasted text (a password, maybe) never stays behind.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vistrelo {

/// What a clipboard offers: each type by its name, with its bytes.
using ClipboardContent = std::vector<std::pair<std::string, std::string>>;

/// The names of the types a content offers, in its order.
[[nodiscard]] std::vector<std::string> typesOf(const ClipboardContent& content);

/// The bytes of a type, or none when the content does not offer it.
[[nodiscard]] const std::string* bytesOf(const ClipboardContent& content, const std::string& type);

class PersonsClipboard {
 public:
  /// The compositor says the clipboard changed hands: to our session, to another program that
  /// offers these types, or to nobody (no types).
  void ownerChanged(bool ours, std::vector<std::string> types);
  /// The types to read before a paste takes the clipboard over: what another program offers
  /// and has not been read yet; none when it is kept already or nothing is offered.
  [[nodiscard]] std::vector<std::string> unread() const;
  /// The types read, each with its bytes; a type that could not be read is left out.
  void read(ClipboardContent content);
  /// What to offer again once a paste is in; empty when the person had nothing, or nothing of
  /// it could be read, so that nothing is offered then.
  [[nodiscard]] const ClipboardContent& kept() const { return kept_; }

 private:
  std::vector<std::string> offered_;  // what another program offers, while it is unread
  ClipboardContent kept_;
};

}  // namespace vistrelo
