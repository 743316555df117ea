// The 2-second permission poll: the flags follow the app's own check, and a permission granted
// while the app runs restarts the server once.

#include <gtest/gtest.h>

#include "tests/app/support/scripted_host.h"

namespace vistrelo::test {
namespace {

TEST(PermissionPoll, AGrantedPermissionRestartsTheServerOnce) {
  ScriptedHost scripted({});
  scripted.recorder->permissions = {.input = notGranted(Permission::Input, "no XTEST extension")};
  ASSERT_TRUE(scripted.start());
  const auto first = scripted.child()->processId();
  ASSERT_TRUE(waitUntil([&] { return scripted.host->missInput(); }));
  EXPECT_FALSE(scripted.host->missScreen());
  EXPECT_EQ(scripted.child()->processId(), first);  // missing at the first poll: no restart

  scripted.recorder->permissions.input = {};
  ASSERT_TRUE(waitUntil([&] { return !scripted.host->missInput(); }));
  ASSERT_TRUE(waitUntil([&] { return scripted.child() && scripted.child()->processId() != first; }));
  const auto second = scripted.child()->processId();
  ASSERT_TRUE(waitUntil([&] { return scripted.host->findChildren<QProcess*>().size() == 1; }));
  QSignalSpy polled(&*scripted.host, &Host::missScreenChanged);
  // The next poll notices this, and only this.
  scripted.recorder->permissions.screen = notGranted(Permission::Screen, "the screen cannot be read");
  ASSERT_TRUE(polled.wait(5000));
  EXPECT_EQ(scripted.child()->processId(), second);
}

TEST(PermissionPoll, PairingSignalsReachARunningChild) {
  ScriptedHost scripted({"ready\n"});
  ASSERT_TRUE(scripted.start());
  ASSERT_TRUE(scripted.next());  // the child has its signal handlers now
  QSignalSpy answered(scripted.child(), &QProcess::readyReadStandardOutput);
  scripted.host->openPairing();
  ASSERT_TRUE(answered.wait(5000));
  EXPECT_EQ(scripted.recorder->log, "ready\ngot USR1\n");
}

}  // namespace
}  // namespace vistrelo::test
