#pragma once
// The server's one channel to the app: status lines on standard output.

#include <string_view>

namespace vistrelo {

/// Writes one status line (the text plus a line feed) with a single output call, so lines
/// written from different threads never interleave.
void say(std::string_view line);

}  // namespace vistrelo
