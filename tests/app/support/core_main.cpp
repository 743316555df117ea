// The main of app tests that need Qt's event loop but no display.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  // The data and the log of the app under test go under the HOME each test sets.
  qunsetenv("XDG_DATA_HOME");
  qunsetenv("XDG_STATE_HOME");
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
