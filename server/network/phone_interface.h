#pragma once
// The version of what a phone sees on the wire, as docs/protocol.md describes it.

namespace vistrelo {

/// Raised with every change a phone can notice; the document lists what each one changed.
inline constexpr int phoneInterfaceVersion = 3;

}  // namespace vistrelo
