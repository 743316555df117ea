#pragma once
// Locking the desktop session, which is what the phone's lock shortcut means here.

#include <functional>
#include <string>
#include <vector>

namespace vistrelo {

/// Runs a program with arguments and tells whether it succeeded.
using Runner = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;

/// Asks logind to lock this session, else the desktop's screensaver; waits for the tools.
void lockSession(const Runner& run);

/// lockSession with the system's tools.
void lockSession();

}  // namespace vistrelo
