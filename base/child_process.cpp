#include "base/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string_view>

extern char** environ;

namespace vistrelo {
namespace {

std::string_view variableName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool overridden(std::string_view entry, const std::vector<std::string>& extra) {
  for (const auto& e : extra) {
    if (variableName(e) == variableName(entry)) return true;
  }
  return false;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e, extra)) entries.emplace_back(*e);
  }
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

}  // namespace

std::vector<char*> cStrings(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (auto& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

std::optional<pid_t> startQuiet(const std::string& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& extraEnvironment) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  auto env = environmentWith(extraEnvironment);
  auto argp = cStrings(argv);
  auto envp = cStrings(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The server ignores SIGPIPE; its tools get the default back, as any shell would give them.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int failed = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argp.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return std::nullopt;
  return pid;
}

bool runQuiet(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& extraEnvironment) {
  auto pid = startQuiet(program, args, extraEnvironment);
  if (!pid) return false;
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(*pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == *pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vistrelo
