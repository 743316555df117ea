#pragma once
// Starting the system tools the server relies on, without a shell and without their output.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vistrelo {

/// Starts program (searched on PATH unless it holds a slash) with these arguments after its
/// name, standard input, output and error on the null device, and the server's environment
/// plus extraEnvironment ("NAME=value", replacing a variable of the same name). Its process
/// id, or none when it could not be started.
[[nodiscard]] std::optional<pid_t> startQuiet(
    const std::string& program, const std::vector<std::string>& args,
    const std::vector<std::string>& extraEnvironment = {});

/// The texts as the array that posix_spawn and exec take: pointers to each, then a null one.
/// It points into texts, which must outlive it unchanged.
[[nodiscard]] std::vector<char*> cStrings(std::vector<std::string>& texts);

/// startQuiet, then waits for the program; true exactly when it exited with status 0.
[[nodiscard]] bool runQuiet(const std::string& program, const std::vector<std::string>& args,
                            const std::vector<std::string>& extraEnvironment = {});

}  // namespace vistrelo
