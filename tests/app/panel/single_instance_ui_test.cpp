#include "app/panel/single_instance.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "tests/app/support/ui.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

constexpr uid_t otherUser = 65534;  // nobody: the tests run as root

InstanceFiles filesIn(const test::TempFolder& folder) {
  const QString base = QString::fromStdString((folder.path() / "vistrelo-0").string());
  return {base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
}

TEST(SingleInstance, ASecondStartHandsOverToTheFirst) {
  test::TempFolder folder;
  int opened = 0;
  SingleInstance first(filesIn(folder));
  first.onOpen([&] { ++opened; });
  // Alone: nobody holds the lock, so this start is the one that runs.
  ASSERT_EQ(first.claim(), SingleInstance::Start::First);
  EXPECT_TRUE(first.listenError().isEmpty()) << first.listenError().toStdString();
  // The second start asks from another thread, as from another process, while this one answers.
  SingleInstance::Start second = SingleInstance::Start::First;
  std::thread starting([&] { second = SingleInstance(filesIn(folder)).claim(); });
  EXPECT_TRUE(test::waitUntil([&] { return opened == 1; }));
  starting.join();
  EXPECT_EQ(second, SingleInstance::Start::HandedOver);
}

/// Another user's process that made the socket, and the lock file when it could, in a folder
/// anyone may write to, and listens there. Ends with the object.
class Squatter {
 public:
  Squatter(const InstanceFiles& files, bool makesLock) {
    const std::string lock = files.lock.toStdString(), path = files.socket.toStdString();
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {  // only system calls from here: the test program has threads
      if (::setgid(otherUser) != 0 || ::setuid(otherUser) != 0) ::_exit(1);
      if (makesLock && ::flock(::open(lock.c_str(), O_RDWR | O_CREAT, 0666), LOCK_EX) != 0) ::_exit(1);
      const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0) ::_exit(1);
      (void)::write(ready[1], "r", 1);
      for (;;) (void)::accept(listener, nullptr, nullptr);
    }
    ::close(ready[1]);
    char byte = 0;
    listening_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~Squatter() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  [[nodiscard]] bool listening() const { return listening_; }

 private:
  pid_t pid_ = -1;
  bool listening_ = false;
};

struct SquatCase {
  const char* name;
  bool squatterMakesLock;  // else the lock is this user's, held by a start of this user's
  SingleInstance::Start start;
};

void PrintTo(const SquatCase& c, std::ostream* out) { *out << c.name; }

class Squatting : public ::testing::TestWithParam<SquatCase> {};

TEST_P(Squatting, AnotherUsersFilesNeverTakeTheRequest) {
  test::TempFolder folder;
  ASSERT_EQ(::chmod(folder.path().c_str(), 01777), 0);
  const InstanceFiles files = filesIn(folder);
  std::optional<SingleInstance> holder;
  if (!GetParam().squatterMakesLock) {
    holder.emplace(files);
    ASSERT_EQ(holder->claim(), SingleInstance::Start::First);
    QLocalServer::removeServer(files.socket);  // the squatter's socket takes its place
  }
  Squatter squatter(files, GetParam().squatterMakesLock);
  ASSERT_TRUE(squatter.listening());
  EXPECT_EQ(SingleInstance(files).claim(), GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(SingleInstance, Squatting, ::testing::Values(
    // The squatter's lock is not this user's: this start runs, and listens in its place.
    SquatCase{"LockAndSocketOfAnotherUser", true, SingleInstance::Start::First},
    // A start of this user's holds the lock, but the socket answering is not this user's.
    SquatCase{"SocketOfAnotherUser", false, SingleInstance::Start::Unanswered}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vistrelo
