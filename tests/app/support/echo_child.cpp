// A stand-in for the server that says what the test tells it: every line written to its
// standard input comes back on its standard output at once. SIGUSR1 and SIGUSR2 are answered
// with the lines "got USR1" and "got USR2", so a test sees which signals reached it.

#include <signal.h>
#include <unistd.h>

namespace {

void answer(int number) {
  const char* line = number == SIGUSR1 ? "got USR1\n" : "got USR2\n";
  (void)write(1, line, 9);
}

}  // namespace

int main() {
  signal(SIGUSR1, answer);
  signal(SIGUSR2, answer);
  char buffer[4096];
  for (ssize_t n; (n = read(0, buffer, sizeof buffer)) != 0;) {
    if (n > 0) (void)write(1, buffer, static_cast<size_t>(n));
  }
}
