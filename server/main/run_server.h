#pragma once
// Start-up in its fixed order, then the network loop for good.

#include <string>
#include <vector>

namespace vistrelo {

/// Prepares everything, opens the listener and runs q until the process is ended.
[[noreturn]] void runServer(const std::vector<std::string>& args);

}  // namespace vistrelo
