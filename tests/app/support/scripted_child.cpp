// A stand-in for the server whose output a test scripts: the file named by VISTRELO_SCRIPT
// holds one chunk per line, in hex. Each byte the test writes to the child's standard input
// lets out the next chunk with a single write, so the app reads exactly those chunks.
// SIGUSR1 and SIGUSR2 are answered with the lines "got USR1" and "got USR2".

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void answer(int number) {
  const char* line = number == SIGUSR1 ? "got USR1\n" : "got USR2\n";
  (void)write(1, line, 9);
}

std::string bytesOf(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

}  // namespace

int main() {
  signal(SIGUSR1, answer);
  signal(SIGUSR2, answer);
  const char* script = std::getenv("VISTRELO_SCRIPT");
  std::ifstream chunks(script ? script : "");
  std::string hex;
  char go;
  while (std::getline(chunks, hex)) {
    if (read(0, &go, 1) != 1) return 0;
    const auto bytes = bytesOf(hex);
    (void)write(1, bytes.data(), bytes.size());
  }
  while (read(0, &go, 1) == 1) {}  // the test ends the child by closing its input, or kills it
  return 0;
}
