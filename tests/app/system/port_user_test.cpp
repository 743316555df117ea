#include "app/system/port_user.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include "base/read_file.h"
#include "tests/system/harness.h"

namespace vistrelo {
namespace {

// Lines as the kernel writes them: 8080 is 1F90, state 0A listens, 01 is a connection.
constexpr std::string_view table =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4711 1 0 100 0 0 10 0\n"
    "   1: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 4712 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:1F91 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 4713 1 0 100 0 0 10 0\n"
    "   3: 00000000000000000000000000000000:1F90 00000000000000000000000000000000:0000 0A 00000000:00000000 "
    "00:00000000 00000000  1000        0 4714 1 0 100 0 0 10 0\n"
    "   4: garbage\n";

TEST(PortUser, TheListeningSocketsOfThePortFromTheKernelsTables) {
  EXPECT_EQ(listeningSockets(table, 8080), (std::vector<unsigned long>{4711, 4714}));
  EXPECT_EQ(listeningSockets(table, 8081), (std::vector<unsigned long>{4713}));
  EXPECT_TRUE(listeningSockets(table, 8082).empty());
  EXPECT_TRUE(listeningSockets("", 8080).empty());
}

TEST(PortUser, NamesTheProgramThatListens) {
  const std::uint16_t port = test::freePort();
  EXPECT_FALSE(portUser(port));
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, port));
  const auto user = portUser(port);
  ASSERT_TRUE(user);
  EXPECT_EQ(*user, QString::fromStdString(readFile("/proc/self/comm").value_or("")).trimmed());
}

}  // namespace
}  // namespace vistrelo
